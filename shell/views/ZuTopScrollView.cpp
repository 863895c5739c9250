/*
 * Runs a horizontal strip of equal-width titles in a collection view, as its data source and
 * delegate. The underline sits inside the collection view, so it scrolls with the titles. A tap on
 * another title sets selectRow, reloads to recolour, scrolls the row by showType, slides the
 * underline and tells the delegate. Cell sizes and the underline both use cellWidth, which
 * setCellCount derives from the frame width at the time of the call.
 */
#include "shell/views/ZuTopScrollView.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "shell/views/ZuTopCell.h"

ZuTopScrollView::ZuTopScrollView(ui::Rect frame) : ui::View(frame) {
  // Start values (loadParam) are the members' initialisers.
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
  layout->minimumLineSpacing = 0;
  mainCollectionView = std::make_shared<ui::CollectionView>(bounds(), layout);
  mainCollectionView->showsHorizontalScrollIndicator = false;
  mainCollectionView->showsVerticalScrollIndicator = false;
  mainCollectionView->setBackgroundColor(ui::Color::rgb(225, 225, 225));
  mainCollectionView->dataSource = static_cast<ui::CollectionViewDataSource*>(this);
  mainCollectionView->delegate = static_cast<ui::CollectionViewDelegate*>(this);
  addSubview(mainCollectionView);

  lineView = std::make_shared<ui::View>();
  // Takes the selected colour as it is now; a later change to textSelectedtColor does not recolour
  // the underline.
  lineView->setBackgroundColor(textSelectedtColor);
  mainCollectionView->addSubview(lineView);

  ZuTopCell::registerNib();
  // The nib is registered globally first, so the collection view can load it under
  // kCellIdentifier.
  mainCollectionView->registerNib(ZuTopCell::kNibName, kCellIdentifier);
}

ZuTopScrollView::~ZuTopScrollView() {
  if (mainCollectionView) {
    // The collection view holds these as raw pointers and may outlive this object through other
    // owners.
    mainCollectionView->dataSource = nullptr;
    mainCollectionView->delegate = nullptr;
  }
}

void ZuTopScrollView::reloadViewWith(std::vector<std::string> titles) {
  list = std::move(titles);
  reloadView();
}

void ZuTopScrollView::reloadView() { mainCollectionView->reloadData(); }

void ZuTopScrollView::setCellCount(int64_t count) {
  // Equal widths need at least one title across.
  cellCount = std::max<int64_t>(1, count);
  // Truncated to whole points: a width of 320 over 4 gives 80; over 3 it gives 106, leaving 2
  // points uncovered.
  cellWidth = static_cast<int64_t>(frame().width() / static_cast<double>(cellCount));
  reloadLineView();
}

void ZuTopScrollView::setLineHeight(int64_t height) {
  lineHeight = height;
  reloadLineView();
}

void ZuTopScrollView::reloadLineView() {
  const double h = frame().height();
  // Placed on the bottom edge under the first title, whatever is selected.
  lineView->setFrame({0, h - static_cast<double>(lineHeight), static_cast<double>(cellWidth),
                      static_cast<double>(lineHeight)});
}

void ZuTopScrollView::setTopColor(const ui::Color& color) { mainCollectionView->setBackgroundColor(color); }

void ZuTopScrollView::setContentOffset(ui::Point offset) { mainCollectionView->setContentOffset(offset, true); }

ui::Point ZuTopScrollView::contentOffset() const { return mainCollectionView->contentOffset(); }

int64_t ZuTopScrollView::numberOfItemsInSection(ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

std::shared_ptr<ui::CollectionViewCell> ZuTopScrollView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<ZuTopCell>(collectionView.dequeueReusableCell(kCellIdentifier, indexPath));
  // A dequeued cell that is not a ZuTopCell yields no cell.
  if (!cell) return nullptr;
  const int64_t item = indexPath.item();
  if (cell->titleLabel) {
    cell->titleLabel->setText(item >= 0 && item < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(item)]
                                                                                    : std::string());
    cell->titleLabel->textColor = item == selectRow ? textSelectedtColor : textDefaultColor;
  }
  if (cell->lineViewTopLayout) cell->lineViewTopLayout->constant = separatorTop;
  // Both constraints take separatorTop, so the separator is inset equally at top and bottom.
  if (cell->lineViewBottomLayout) cell->lineViewBottomLayout->constant = separatorTop;
  // The first title has nothing to its left to be separated from.
  if (cell->lineView) cell->lineView->setHidden(item == 0 ? true : separatorHidden);
  // Makes ZuTopCell::layoutSubviews reread the constants just set.
  cell->setNeedsLayout();
  return cell;
}

std::optional<ui::Size> ZuTopScrollView::sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) {
  return ui::Size{static_cast<double>(cellWidth), frame().height()};
}

void ZuTopScrollView::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  if (indexPath.item() == selectRow) return;
  // No further tap lands while the underline moves.
  mainCollectionView->userInteractionEnabled = false;
  selectRow = indexPath.item();
  reloadView();
  showItemWith(selectRow);
  // Interaction comes back in the completion of the animation this starts.
  moveLineView();
  // Told right after the underline starts moving, not when it arrives.
  if (auto* d = delegate.get()) d->selectClickAction(selectRow);
}

void ZuTopScrollView::moveLineView() {
  const double h = frame().height();
  // Example: selectRow 2, cellWidth 80, height 40 and lineHeight 2 give 160, 38, 80, 2.
  const ui::Rect to{static_cast<double>(selectRow * cellWidth), h - static_cast<double>(lineHeight),
                    static_cast<double>(cellWidth), static_cast<double>(lineHeight)};
  // The completion holds the collection view weakly, so the animation does not keep it alive.
  std::weak_ptr<ui::CollectionView> row = mainCollectionView;
  auto line = lineView;
  ui::View::animate(kLineMoveDuration, [line, to] { line->setFrame(to); },
                    [row](bool) {
                      if (auto r = row.lock()) r->userInteractionEnabled = true;
                    });
}

void ZuTopScrollView::scrollRowTo(double x) {
  // The row never scrolls left of its start.
  mainCollectionView->setContentOffset({std::max(0.0, x), 0}, true);
}

void ZuTopScrollView::showItemWith(int64_t i) {
  const int64_t w = cellWidth;
  const int64_t n = cellCount;
  // Type 2 scrolls only once the title has left the window of n titles. With w 80 and n 4, title 6
  // needs an offset from 240 to 480: from 0 the row goes to 240, and from 600 it goes to 480.
  if (showType == 2) {
    const int64_t x = static_cast<int64_t>(mainCollectionView->contentOffset().x);
    if (x < (i + 1 - n) * w) {
      scrollRowTo(static_cast<double>((i + 1 - n) * w));
    } else if (x > i * w) {
      scrollRowTo(static_cast<double>(i * w));
    }
  } else if (showType == 1) {
    // Type 1 centres the selected title, which needs an odd count across; other showType values
    // never scroll.
    if (n % 2 == 0) return;
    const int64_t h = n / 2;
    const int64_t c = static_cast<int64_t>(list.size());
    if (i >= h && c > h + 1) {
      // With n 5, w 64 and 10 titles: title 4 scrolls to 128 and is centred; titles 7 to 9 stop at
      // 320, the last full window; titles 0 and 1 go to 0. With 3 titles or fewer the row stays at
      // 0.
      scrollRowTo(static_cast<double>(i >= c - h ? w * (c - n) : w * (i - h)));
    } else {
      scrollRowTo(0);
    }
  }
}

void ZuTopScrollView::describe(ui::DescribeContext& context) const {
  std::string s = "top tabs";
  if (!name.empty()) s += " @" + name;
  s += ":";
  auto visible = mainCollectionView->indexPathsForVisibleItems();
  // Sorted so titles read left to right, as in "top tabs @tabs: News | [Sport] | Music"; titles
  // scrolled out of sight are left out.
  std::sort(visible.begin(), visible.end());
  bool first = true;
  for (const auto& ip : visible) {
    const int64_t item = ip.item();
    if (item < 0 || item >= static_cast<int64_t>(list.size())) continue;
    const std::string& title = list[static_cast<size_t>(item)];
    s += (first ? " " : " | ") + (item == selectRow ? "[" + title + "]" : title);
    first = false;
  }
  context.line(s);
}
