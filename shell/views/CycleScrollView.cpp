/*
 * Runs an endless carousel on a scroll view three pages wide. The previous, current and next pages
 * come from the owner's block, laid side by side, and the view rests on the middle one. Reaching
 * either edge moves currentPageIndex by one, wrapping at the ends, and rebuilds the three pages.
 * An optional repeating timer advances one page at a time and pauses while the user drags.
 */
#include "shell/views/CycleScrollView.h"

#include <cmath>
#include <utility>

#include "platform/ui/Describe.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "shell/views/TimerAddition.h"

namespace {

// Marks the tap recogniser the carousel puts on its page views, so that a
// page view laid out again (owners hand back the same views) carries one
// recogniser, not one more per page change.
constexpr int64_t kPageTapTag = 0x4379636c;

// Drops the fraction toward zero; e.g. an offset of 639.7 becomes 639.
int64_t truncated(double value) { return static_cast<int64_t>(value); }

}  // namespace

CycleScrollView::CycleScrollView(ui::Rect frame) : ui::View(frame) {
  scrollView = std::make_shared<ui::ScrollView>(bounds());
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->autoresizingMask = ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth |
                                 ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin |
                                 ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleBottomMargin;
  scrollView->contentMode = ui::ContentMode::Center;
  const double w = scrollView->frame().width();
  scrollView->setContentSize({3 * w, scrollView->frame().height()});
  scrollView->pagingEnabled = true;
  scrollView->delegate = static_cast<ui::ScrollViewDelegate*>(this);
  // Content three widths wide with the offset at w shows the middle slot, so a swipe either way
  // reaches an edge that scrollViewDidScroll turns into a page change.
  scrollView->setContentOffset({w, 0});
  addSubview(scrollView);
  currentPageIndex = 0;
}

CycleScrollView::CycleScrollView(ui::Rect frame, double interval) : CycleScrollView(frame) {
  if (interval > 0) {
    animationDuration = interval;
    // The timer calls back into this object; the destructor invalidates it
    // before the object goes, so the raw pointer never outlives it.
    animationTimer = ui::Timer::scheduled(animationDuration, true, [this](ui::Timer& t) { animationTimerDidFired(t); });
    // Paused at once; setTotalPagesCount resumes it once the count is positive.
    pauseTimer(animationTimer.get());
  }
}

CycleScrollView::~CycleScrollView() {
  if (animationTimer) animationTimer->invalidate();
  if (scrollView) scrollView->delegate = nullptr;
}

double CycleScrollView::pageWidth() const { return scrollView->frame().width(); }

void CycleScrollView::setTotalPagesCount(std::function<int64_t()> block) {
  totalPagesCount = std::move(block);
  totalPageCount = totalPagesCount ? totalPagesCount() : 0;
  // A missing block or a count of zero or less returns before any page is built and leaves the
  // timer as it is.
  if (totalPageCount <= 0) return;
  // A new, shorter set of pages: the content block answers only for indices
  // below the count, so an index past it starts over at the first page.
  if (currentPageIndex < 0 || currentPageIndex >= totalPageCount) {
    currentPageIndex = 0;
    if (getCurrentPage) getCurrentPage(currentPageIndex);
  }
  configContentViews();
  resumeTimerAfterTimeInterval(animationTimer.get(), animationDuration);
}

// Wraps one step past either end; e.g. with 5 pages, 5 gives 0 and -1 gives 4. Any other index
// passes through unchanged.
int64_t CycleScrollView::getValidNextPageIndexWithPageIndex(int64_t pageIndex) const {
  if (pageIndex == -1) return totalPageCount - 1;
  if (pageIndex == totalPageCount) return 0;
  return pageIndex;
}

void CycleScrollView::setScrollViewContentDataSource() {
  contentViews.clear();
  if (!fetchContentViewAtIndex) return;
  // With one page, previous and next both wrap to 0, so index 0 is asked for three times.
  const int64_t previous = getValidNextPageIndexWithPageIndex(currentPageIndex - 1);
  const int64_t next = getValidNextPageIndexWithPageIndex(currentPageIndex + 1);
  for (int64_t index : {previous, currentPageIndex, next}) {
    if (auto view = fetchContentViewAtIndex(index)) contentViews.push_back(std::move(view));
  }
}

void CycleScrollView::configContentViews() {
  // Every rebuild removes all page views and adds them again, which is why each page's earlier tap
  // recogniser is found by its tag and removed first.
  scrollView->removeAllSubviews();
  setScrollViewContentDataSource();
  const double w = pageWidth();
  std::weak_ptr<ui::View> weak = sharedView();
  for (size_t i = 0; i < contentViews.size(); ++i) {
    const auto& view = contentViews[i];
    view->userInteractionEnabled = true;
    for (auto recognizers = view->gestureRecognizers(); const auto& r : recognizers) {
      if (r->tag == kPageTapTag) view->removeGestureRecognizer(r.get());
    }
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
      if (auto self = std::static_pointer_cast<CycleScrollView>(weak.lock())) self->contentViewTapAction(g);
    });
    tap->tag = kPageTapTag;
    view->addGestureRecognizer(tap);
    ui::Rect f = view->frame();
    // Page i sits at x = i * w and keeps its own size; e.g. with w 320 the pages land at 0, 320
    // and 640.
    view->setFrame({static_cast<double>(i) * w, 0, f.width(), f.height()});
    scrollView->addSubview(view);
  }
  // Recentres on the middle slot after the index has moved.
  scrollView->setContentOffset({w, 0});
}

void CycleScrollView::pageChanged(int64_t newIndex) {
  currentPageIndex = newIndex;
  if (getCurrentPage) getCurrentPage(currentPageIndex);
  configContentViews();
}

void CycleScrollView::scrollViewDidScroll(ui::ScrollView& sv) {
  // With w 320, reaching offset 640 moves to the next page and reaching 0 to the previous one;
  // offsets in between change nothing.
  const int64_t x = truncated(sv.contentOffset().x);
  const double w = pageWidth();
  if (w <= 0) return;
  if (static_cast<double>(x) >= 2 * w) {
    pageChanged(getValidNextPageIndexWithPageIndex(currentPageIndex + 1));
  } else if (x <= 0) {
    pageChanged(getValidNextPageIndexWithPageIndex(currentPageIndex - 1));
  }
}

void CycleScrollView::animationTimerDidFired(ui::Timer&) {
  const int64_t x = truncated(scrollView->contentOffset().x);
  const int64_t w = truncated(scrollView->frame().width());
  // Page arithmetic needs a width; a carousel of no width stays where it is.
  if (w <= 0) return;
  // (x / w) * w is integer division, snapping to the current slot's left edge before one width is
  // added; e.g. x 330 with w 320 gives 320 + 320 = 640, the next-page slot.
  const double to = static_cast<double>((x / w) * w) + pageWidth();
  scrollView->setContentOffset({to, scrollView->contentOffset().y}, true);
}

void CycleScrollView::scrollViewWillBeginDragging(ui::ScrollView&) { pauseTimer(animationTimer.get()); }

void CycleScrollView::scrollViewDidEndDragging(ui::ScrollView&, bool) {
  resumeTimerAfterTimeInterval(animationTimer.get(), animationDuration);
}

void CycleScrollView::scrollViewDidEndDecelerating(ui::ScrollView& sv) { sv.setContentOffset({pageWidth(), 0}, true); }

std::vector<std::shared_ptr<ui::View>> CycleScrollView::describedPages() const {
  std::vector<std::shared_ptr<ui::View>> pages;
  // Without a timer or a content block, the carousel is described as a plain view.
  if (!animationTimer || !fetchContentViewAtIndex) return pages;
  for (int64_t i = 0; i < totalPageCount; ++i) {
    if (auto page = fetchContentViewAtIndex(i)) pages.push_back(std::move(page));
  }
  return pages;
}

void CycleScrollView::describe(ui::DescribeContext& context) const {
  const auto pages = describedPages();
  if (pages.empty()) {
    ui::View::describe(context);
    return;
  }
  std::string line = "banner";
  if (!name.empty()) line += " @" + name;
  line += ", " + std::to_string(pages.size()) + " pages turning by themselves:";
  // Each page as the picture it shows, whether or not a finger could tap it now.
  ui::DescribeOptions options = context.options();
  options.images = true;
  for (size_t i = 0; i < pages.size(); ++i) {
    ui::DescribeContext page(options);
    pages[i]->describe(page);
    std::string text;
    for (const auto& l : page.lines()) {
      // Leading spaces are stripped from each line and the lines are joined with single spaces;
      // blank lines are dropped.
      const size_t start = l.find_first_not_of(' ');
      if (start != std::string::npos) text += (text.empty() ? "" : " ") + l.substr(start);
    }
    line += (i ? ", " : " ") + (text.empty() ? std::string("a page with nothing to read") : text);
  }
  context.line(line);
}

void CycleScrollView::contentViewTapAction(ui::GestureRecognizer&) {
  // Reports currentPageIndex, whichever laid-out page took the tap.
  if (auto* d = delegate.get()) d->tapActionWithPageIndex(currentPageIndex);
}
