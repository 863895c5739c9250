/*
 * Builds the home page's banner cell: a fixed picture, a page control, two buttons, and a looping
 * carousel added once in awakeFromNib. setDataArray turns each banner item's "logo2_phone" picture
 * into a page view and repeats the views when there are only one or two items. It then connects
 * the carousel's callbacks to those views. itemForPage maps a carousel page back to a banner item,
 * both for the page control's dots and for taps passed to the delegate. The constructor calls
 * awakeFromNib itself, so the carousel exists before setDataArray uses it.
 */
#include "courses/CollectionHeaderCell.h"

#include <nlohmann/json.hpp>

#include "core/util/UtilManager.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "shell/views/TimerAddition.h"

CollectionHeaderCell::CollectionHeaderCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  // The storyboard prototype: the fixed picture, the page control over the
  // carousel's foot, and the two buttons below it.
  const double w = ui::Screen::main().size().width;
  headImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, w / 2});
  headImageView->name = "headImageView";
  headImageView->setImage(ui::Image::named("hotcourse_iphone"));
  contentView().addSubview(headImageView);
  pageControl = std::make_shared<ui::PageControl>(ui::Rect{0, w / 2 - 20, w, 20});
  pageControl->name = "pageControl";
  // The dots follow a banner that turns by itself.
  pageControl->pagesTurnByThemselves = kInterval > 0;
  contentView().addSubview(pageControl);
  auto micro = std::make_shared<ui::Button>(ui::Rect{10, w / 2 + 10, w / 2 - 15, 40});
  micro->name = "microClick";
  micro->setTitle("微课");
  micro->setTitleColor(ui::Color::rgb(0, 113, 220));
  micro->addTarget(ui::TouchUpInside, [this](ui::Control&) { buttonClick(); });
  contentView().addSubview(micro);
  auto all = std::make_shared<ui::Button>(ui::Rect{w / 2 + 5, w / 2 + 10, w / 2 - 15, 40});
  all->name = "allCourses";
  all->setTitle("全部课程");
  all->setTitleColor(ui::Color::rgb(0, 113, 220));
  all->addTarget(ui::TouchUpInside, [this](ui::Control&) {
    if (delegate) delegate->allCoursesClick();
  });
  contentView().addSubview(all);
  // Called here so that scrollView is never null when setDataArray or the carousel callbacks run
  // on a cell built in code.
  awakeFromNib();
}

CollectionHeaderCell::~CollectionHeaderCell() = default;

void CollectionHeaderCell::awakeFromNib() {
  ui::CollectionViewCell::awakeFromNib();
  // Guards against a second call, such as one from a storyboard load after the constructor's call,
  // which would stack a second carousel over the first.
  if (scrollView) return;
  const double w = ui::Screen::main().size().width;
  scrollView = std::make_shared<CycleScrollView>(ui::Rect{0, 0, w, w / 2}, kInterval);
  scrollView->name = "banner";
  scrollView->delegate = this;
  contentView().addSubview(scrollView);
  // The carousel is added after the page control, so the dots are raised again to stay visible
  // over the banners.
  contentView().bringSubviewToFront(pageControl.get());
}

// With two items the views run 0, 1, 0, 1, so page 3 gives 3 % 2 = 1. With five items page 7 is
// clamped to item 4. One item or none always gives 0.
int64_t CollectionHeaderCell::itemForPage(int64_t pageIndex) const {
  const auto n = static_cast<int64_t>(dataArray.size());
  if (n <= 1) return 0;
  if (n == 2) return pageIndex % 2;
  return pageIndex < n ? pageIndex : n - 1;
}

void CollectionHeaderCell::setDataArray(const std::vector<nlohmann::json>& items) {
  scrollView->setHidden(items.empty());
  headImageView->setHidden(!items.empty());
  dataArray = items;
  pageControl->numberOfPages = static_cast<int64_t>(items.size());
  // A page index left over from a longer list is reset. For example, being on page 4 of 5 and then
  // receiving 3 items goes back to page 0.
  if (pageControl->currentPage() >= pageControl->numberOfPages) pageControl->setCurrentPage(0);

  std::vector<size_t> order;
  if (items.size() == 1) order = {0, 0, 0};
  else if (items.size() == 2) order = {0, 1, 0, 1};
  else
    for (size_t i = 0; i < items.size(); ++i) order.push_back(i);
  pageViews.clear();
  const ui::Rect page = scrollView->bounds();
  for (size_t item : order) {
    auto view = std::make_shared<ui::ImageView>(page);
    UtilManager::showPicture(*view, base::textOf(base::objectWithKey(items[item], "logo2_phone")),
                             ui::Image::named("hotcourse_iphone"));
    pageViews.push_back(view);
  }
  // Out-of-range indexes get no view, which keeps the carousel from reading past the views built
  // above.
  scrollView->fetchContentViewAtIndex = [this](int64_t i) {
    return i >= 0 && i < static_cast<int64_t>(pageViews.size()) ? pageViews[static_cast<size_t>(i)] : nullptr;
  };
  scrollView->getCurrentPage = [this](int64_t i) { pageControl->setCurrentPage(itemForPage(i)); };
  const auto count = static_cast<int64_t>(pageViews.size());
  // Without banners the carousel is hidden and does not advance.
  if (count == 0) pauseTimer(scrollView->animationTimer.get());
  scrollView->setTotalPagesCount([count] { return count; });
}

void CollectionHeaderCell::tapActionWithPageIndex(int64_t pageIndex) {
  if (delegate && !dataArray.empty()) delegate->recommendSelectedWith(itemForPage(pageIndex));
}

void CollectionHeaderCell::buttonClick() {
  if (delegate) delegate->microClick();
}
