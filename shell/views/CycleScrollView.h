#pragma once
// An endlessly cycling banner that advances by itself: a horizontal paging
// scroll view that always holds three pages side by side (previous, current,
// next) and rebuilds them around the new current page whenever a finger or
// the advance timer has moved one page on. The owner supplies the pages and
// the page count through blocks; taps on the shown page go to the delegate.
//
//   auto banner = std::make_shared<CycleScrollView>(ui::Rect{0, 0, 320, 160}, 5.0);
//   banner->delegate = this;
//   banner->fetchContentViewAtIndex = [this](int64_t i) { return pageViews[i]; };
//   banner->getCurrentPage = [this](int64_t i) { pageControl->setCurrentPage(i); };
//   banner->setTotalPagesCount([this] { return int64_t(pageViews.size()); });  // lays out, starts the wait
//
// The content block must answer a different view for each of the three
// positions: with fewer than three pages the owner repeats its items.
//
// The advance timer is absent when the interval is 0 or less; otherwise it is
// made once, paused at construction and during a drag, and runs again one
// interval after a page count is set or a finger lifts. Such a carousel is
// described whole, its pages in order, not the page it shows at the moment.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {
class GestureRecognizer;
}

class CycleScrollViewDelegate : public ui::Delegate {
 public:
  // A tap on the shown page, with the current page index.
  virtual void tapActionWithPageIndex(int64_t pageIndex) {}
};

class CycleScrollView : public ui::View, public ui::ScrollViewDelegate {
 public:
  // No advance timer: the carousel moves only under the finger.
  explicit CycleScrollView(ui::Rect frame);
  // With an interval above 0, a repeating advance timer, paused until a page
  // count is set.
  CycleScrollView(ui::Rect frame, double animationDuration);
  ~CycleScrollView() override;

  std::shared_ptr<ui::ScrollView> scrollView;
  ui::Weak<CycleScrollViewDelegate> delegate;
  // The view of a page (indices 0 to totalPageCount - 1).
  std::function<std::shared_ptr<ui::View>(int64_t pageIndex)> fetchContentViewAtIndex;
  // Told the new current page after each page change.
  std::function<void(int64_t pageIndex)> getCurrentPage;
  int64_t currentPageIndex = 0;
  int64_t totalPageCount = 0;
  // The views on display: previous, current, next.
  std::vector<std::shared_ptr<ui::View>> contentViews;
  std::shared_ptr<ui::Timer> animationTimer;
  double animationDuration = 0;
  // The page-count block last set.
  std::function<int64_t()> totalPagesCount;

  // Calls the block once for the page count; with 1 or more pages lays them
  // out and resumes the advance timer one interval from now.
  void setTotalPagesCount(std::function<int64_t()> block);

  // -1 becomes the last page, totalPageCount becomes 0.
  int64_t getValidNextPageIndexWithPageIndex(int64_t pageIndex) const;
  // Puts the previous, current and next page at 0, W and 2W and shows the middle one.
  void configContentViews();
  // Refills contentViews from the content block.
  void setScrollViewContentDataSource();
  // One tick: scrolls one page on with animation.
  void animationTimerDidFired(ui::Timer& timer);
  void contentViewTapAction(ui::GestureRecognizer& tap);

  // A carousel that advances by itself is read as a whole, every page in
  // order ("banner @banner, 3 pages turning by themselves: image [640x300],
  // ..."): which page shows depends only on when it is read. One moved
  // only by a finger reads as the page it shows.
  void describe(ui::DescribeContext& context) const override;
  // The pages described besides those on show: their pictures are waited
  // for as the ones on show are.
  std::vector<std::shared_ptr<ui::View>> describedPages() const override;

  // --- the scroll view's delegate
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  // Width of the scroll view's frame, the page width.
  double pageWidth() const;
  void pageChanged(int64_t newIndex);
};
