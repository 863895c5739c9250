/*
 * Builds the course category panel and reports each choice to its delegate. initItem lays out the
 * category buttons three to a row and returns the panel's height. addSortView adds the year strip,
 * the type switch and the hidden title strip, then selects the first category. A category tap
 * reaches the delegate's currentCategory; a year or type change reaches currentYear. A tap on the
 * title strip or a swipe up asks the delegate to unfold or fold the panel.
 */
#include "courses/CategoryView.h"

#include <cmath>

#include "core/model/CourseCategory.h"
#include "core/util/UtilManager.h"
#include "courses/CourseTheme.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Unicode.h"

namespace {

// Tags carry the index: buttonClick and moveLineView subtract these bases to recover the category
// or year index.
constexpr int64_t kFirstCategoryTag = 10;
constexpr int64_t kFirstYearTag = 1000;
// Lengths are counted in code points, after conversion to UTF-32, so a cut never splits a
// character.
constexpr size_t kLongestName = 6;
const ui::Color kBorderColor = ui::Color::rgb(140, 140, 140);

}  // namespace

CategoryView::CategoryView(ui::Rect frame, int32_t currentYear)
    : ui::View(frame),
      currentYear_(currentYear > 0 ? currentYear : std::atoi(UtilManager::getDateTime(2).c_str())) {
  // Clipping lets the folded layout, which moves the panel above its own top, hide all but the
  // title strip.
  clipsToBounds = true;
}

int32_t CategoryView::initItem(std::vector<std::shared_ptr<CourseCategory>> categories) {
  listArray = std::move(categories);
  // An empty list gets no buttons, no year strip and no first selection, so the delegate hears
  // nothing.
  if (listArray.empty()) return 0;
  const double width = bounds().width();
  // Rows are rounded up: 7 categories give 3 rows.
  const auto rows = static_cast<int64_t>((listArray.size() + 2) / 3);
  // A 320-point-wide panel gives buttons floor(280 / 3) = 93 points wide, at x 10, 113 and 216.
  const double bw = std::floor((width - 40) / 3);
  for (size_t k = 0; k < listArray.size(); ++k) {
    CourseCategory& category = *listArray[k];
    const std::u32string name = ui::unicode::toUtf32(category.name);
    if (name.size() > kLongestName) category.name = ui::unicode::fromUtf32(name.substr(0, kLongestName));
    const double r = static_cast<double>(k / 3), c = static_cast<double>(k % 3);
    auto button = ui::Button::make(ui::ButtonType::System, {10 + c * (bw + 10), kRowHeight * r + 10, bw, 30});
    button->setTitle(category.name);
    // The first button starts highlighted, matching the first-category selection that addSortView
    // makes.
    button->setTitleColor(k == 0 ? courses::kThemeColor : ui::Color::blackColor());
    button->layer().borderWidth = 1;
    button->layer().borderColor = k == 0 ? courses::kThemeColor : kBorderColor;
    button->layer().masksToBounds = true;
    button->tag = kFirstCategoryTag + static_cast<int64_t>(k);
    button->addTarget(ui::TouchUpInside, [this](ui::Control& sender) {
      if (auto* b = dynamic_cast<ui::Button*>(&sender)) buttonClick(*b);
    });
    addSubview(button);
  }
  addSortView(kRowHeight * rows - 2);
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>([this](ui::GestureRecognizer&) { swipeUp(); });
  swipe->direction = ui::SwipeUp;
  addGestureRecognizer(swipe);
  // Three rows give a height of 3 * kRowHeight + 60, which the controller uses for the panel's
  // frame.
  return static_cast<int32_t>(kRowHeight * rows + 60);
}

void CategoryView::addSortView(double y) {
  const double width = bounds().width();
  // Each build starts from all years, so a rebuilt panel forgets the year chosen before.
  yearStr = kAllYears;
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect{10, y + 20, width - 20, 30});
  scrollView->name = "yearStrip";
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->showsVerticalScrollIndicator = false;
  scrollView->layer().borderWidth = 1;
  scrollView->layer().borderColor = ui::Color::rgb(200, 200, 200);
  scrollView->layer().cornerRadius = 4;
  addSubview(scrollView);
  loadScrollView();

  sc = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"全部", "微课"});
  sc->name = "typeSwitch";
  sc->setFrame({210, y + 20, 100, 30});
  sc->setSelectedSegmentIndex(0);
  sc->setTintColor(courses::kThemeColor);
  // Type 0 matches the selected first segment.
  type = 0;
  sc->addTarget(ui::ValueChanged, [this](ui::Control&) { segmentSelect(); });
  addSubview(sc);

  allImageView = std::make_shared<ui::ImageView>(ui::Image::named("bg_all"));
  // The image and the title strip share one frame and are shown or hidden together by showTitle.
  allImageView->setFrame({0, y + 17, width, kTitleHeight});
  allImageView->setHidden(true);
  addSubview(allImageView);
  label = std::make_shared<ui::Label>(ui::Rect{0, y + 17, width, kTitleHeight});
  label->name = "titleStrip";
  label->textAlignment = ui::TextAlignment::Center;
  label->textColor = ui::Color::rgb(20, 20, 20);
  label->font = ui::Font::system(16);
  label->setHidden(true);
  label->userInteractionEnabled = true;
  label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapClick(); }));
  addSubview(label);

  // Selecting the first category here is what starts the controller's first subject fetch.
  performDelegate(0, false);
}

void CategoryView::loadScrollView() {
  const double height = scrollView->bounds().height();
  // Four year cells fit in the strip's width at once.
  widthA = scrollView->bounds().width() / 4;
  // The current year 2024 gives 16 cells: "所有年份", then 2024年 down to 2010年. A year of 2008 or
  // earlier gives no cells.
  const int32_t n = std::max(0, currentYear_ - 2008);
  backView = std::make_shared<ui::View>(ui::Rect{0, 0, n * widthA, height});
  scrollView->addSubview(backView);
  scrollView->setContentSize({n * widthA, height});
  for (int32_t i = 0; i < n; ++i) {
    auto button = std::make_shared<ui::Button>(ui::Rect{i * widthA, 0, widthA, height});
    button->setTitle(i == 0 ? std::string(kAllYears) : std::to_string(currentYear_ + 1 - i) + "年");
    button->setTitleColor(i == 0 ? courses::kThemeColor : ui::Color::grayColor());
    button->titleLabel().font = ui::Font::system(14);
    button->tag = kFirstYearTag + i;
    button->addTarget(ui::TouchUpInside, [this](ui::Control& sender) {
      if (auto* b = dynamic_cast<ui::Button*>(&sender)) stampButtonClick(*b);
    });
    backView->addSubview(button);
  }
  // The underline starts under the first cell, one point in from the left.
  lineView = std::make_shared<ui::View>(ui::Rect{1, height - 2, widthA, 2});
  lineView->setBackgroundColor(courses::kThemeColor);
  backView->addSubview(lineView);
}

void CategoryView::buttonClick(ui::Button& tapped) {
  // Only direct button subviews are reset, which means the category buttons; the year buttons sit
  // inside backView.
  for (const auto& sub : subviews())
    if (auto* b = dynamic_cast<ui::Button*>(sub.get())) {
      b->setTitleColor(ui::Color::blackColor());
      b->layer().borderColor = kBorderColor;
    }
  tapped.setTitleColor(courses::kThemeColor);
  tapped.layer().borderColor = courses::kThemeColor;
  // The tag minus 10 gives the category's index in listArray.
  performDelegate(tapped.tag - kFirstCategoryTag, false);
}

void CategoryView::stampButtonClick(ui::Button& tapped) {
  // The button title, such as "2020年", becomes the year label that filterSubjects strips.
  yearStr = tapped.currentTitle();
  // A true flag reports only the year and type, so no new subject fetch is made.
  performDelegate(0, true);
  for (const auto& sub : backView->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(sub.get())) b->setTitleColor(ui::Color::grayColor());
  tapped.setTitleColor(courses::kThemeColor);
  // The tapped year comes into view: four or more to the right of the first
  // one showing, it becomes the fourth; left of it, the first.
  const double w = std::floor(tapped.frame().width());
  const int64_t i = tapped.tag - kFirstYearTag;
  const double offset = scrollView->contentOffset().x;
  const auto first = w > 0 ? static_cast<int64_t>(std::floor(offset / w)) : 0;
  // With no offset, tapping cell 5 gives first = 0 and 5 - 0 >= 4, so the strip scrolls to 2 * w
  // and shows cells 2 to 5.
  if (i - first >= 4)
    scrollView->setContentOffset({static_cast<double>(i - 3) * w, 0}, true);
  else if (offset > static_cast<double>(i) * w)
    scrollView->setContentOffset({static_cast<double>(i) * w, 0}, true);
  moveLineView(tapped.tag);
}

void CategoryView::moveLineView(int64_t tag) {
  auto line = lineView;
  // The underline moves to the cell's index times the cell width, plus the same one-point inset.
  const double x = static_cast<double>(tag - kFirstYearTag) * widthA + 1;
  ui::View::animate(kLineDuration, [line, x] {
    const ui::Rect f = line->frame();
    line->setFrame({x, f.y(), f.width(), f.height()});
  });
}

void CategoryView::segmentSelect() {
  // Segment 0 is all subjects and segment 1 is micro-courses, the type values that filterSubjects
  // reads.
  type = static_cast<int32_t>(sc->selectedSegmentIndex());
  performDelegate(0, true);
}

void CategoryView::performDelegate(int64_t index, bool flag) {
  if (!flag) {
    // An index outside the list, for example with no categories, reports nothing and leaves the
    // title text unchanged.
    if (index < 0 || index >= static_cast<int64_t>(listArray.size())) return;
    auto category = listArray[static_cast<size_t>(index)];
    categoryName = category->name;
    // The year strip is hidden for the top-forum category.
    scrollView->setHidden(categoryName == kTopForum);
    if (auto* d = delegate.get()) d->currentCategory(category, yearStr, type);
  } else if (auto* d = delegate.get()) {
    d->currentYear(yearStr, type);
  }
  // The title strip always reads "<category>-<year>", after the delegate has been told.
  loadLabelText();
}

void CategoryView::loadLabelText() { label->setText(categoryName + "-" + yearStr); }

void CategoryView::showTitle(bool show) {
  label->setHidden(!show);
  allImageView->setHidden(!show);
  // The type switch fades out while the title strip shows.
  sc->setAlpha(show ? 0 : 1);
}

void CategoryView::tapClick() {
  // A tap on the title strip asks the delegate to unfold the panel.
  if (auto* d = delegate.get()) d->scrollDown();
}

void CategoryView::swipeUp() {
  // A swipe up on the panel asks the delegate to fold it.
  if (auto* d = delegate.get()) d->scrollDown(false);
}
