// The banner carousel: three pages around the current one, the advance
// timer on the clock, paging by finger with wrap-around both ways, taps, and
// a page control that follows the current page as the home page's does.
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "shell/views/CycleScrollView.h"
#include "shell/views/TimerAddition.h"
#include "tests/shell/SharedViewTestSupport.h"

namespace sharedviews {
namespace {

constexpr double kWidth = 320;
constexpr double kInterval = 5.0;
constexpr double kPageMove = ui::ScrollView::kAnimationDuration;

class TapLog : public CycleScrollViewDelegate {
 public:
  std::vector<int64_t> taps;
  void tapActionWithPageIndex(int64_t pageIndex) override { taps.push_back(pageIndex); }
};

class CycleScrollViewTest : public SharedViewTest {
 protected:
  // A carousel of `count` named pages ("P0", "P1", ...) with a page control
  // that shows the page under display.
  std::shared_ptr<CycleScrollView> makeCarousel(int64_t count, double interval = kInterval) {
    carousel = host(std::make_shared<CycleScrollView>(ui::Rect{0, 0, kWidth, kWidth / 2}, interval));
    pageControl = host(std::make_shared<ui::PageControl>(ui::Rect{0, 140, kWidth, 20}));
    pages.clear();
    for (int64_t i = 0; i < count; ++i) {
      auto page = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kWidth / 2});
      page->name = "P" + std::to_string(i);
      pages.push_back(page);
    }
    pageControl->numberOfPages = count;
    carousel->delegate = &tapLog;
    carousel->fetchContentViewAtIndex = [this](int64_t i) {
      asked.push_back(i);
      return i >= 0 && i < static_cast<int64_t>(pages.size()) ? pages[static_cast<size_t>(i)] : nullptr;
    };
    carousel->getCurrentPage = [this](int64_t i) {
      told.push_back(i);
      pageControl->setCurrentPage(i);
    };
    return carousel;
  }

  // The pages in the scroll view, left to right, as "name@x".
  std::string shown() const {
    std::string s;
    for (const auto& v : carousel->scrollView->subviews()) {
      s += (s.empty() ? "" : " ") + v->name + "@" + std::to_string(std::lround(v->frame().x()));
    }
    return s;
  }
  double offsetX() const { return carousel->scrollView->contentOffset().x; }

  // The carousel's timer lives on the context's run loop: the views go
  // before the context does.
  void TearDown() override {
    carousel.reset();
    pageControl.reset();
    pages.clear();
    SharedViewTest::TearDown();
  }

  std::shared_ptr<CycleScrollView> carousel;
  std::shared_ptr<ui::PageControl> pageControl;
  std::vector<std::shared_ptr<ui::View>> pages;
  std::vector<int64_t> asked;
  std::vector<int64_t> told;
  TapLog tapLog;
};

TEST_F(CycleScrollViewTest, TimerAdvancesOnePagePerIntervalAndWrapsToTheFirstPage) {
  makeCarousel(3);
  loop().runFor(20);
  EXPECT_TRUE(told.empty()) << "the timer is made paused and stays so until a page count is set";

  carousel->setTotalPagesCount([] { return int64_t{3}; });
  EXPECT_EQ(shown(), "P2@0 P0@320 P1@640") << "previous, current, next around page 0";
  EXPECT_EQ(offsetX(), kWidth);

  loop().runFor(kInterval - 0.01);
  EXPECT_TRUE(told.empty()) << "first tick one interval after the page count";
  loop().runFor(0.01 + kPageMove);
  EXPECT_EQ(told, (std::vector<int64_t>{1}));
  EXPECT_EQ(carousel->currentPageIndex, 1);
  EXPECT_EQ(shown(), "P0@0 P1@320 P2@640");
  EXPECT_EQ(offsetX(), kWidth) << "laid out again around the middle";
  EXPECT_EQ(pageControl->currentPage(), 1);

  loop().runFor(kInterval);
  EXPECT_EQ(shown(), "P1@0 P2@320 P0@640");
  loop().runFor(kInterval);
  EXPECT_EQ(told, (std::vector<int64_t>{1, 2, 0})) << "after the last page comes the first";
  EXPECT_EQ(shown(), "P2@0 P0@320 P1@640");
  EXPECT_EQ(pageControl->currentPage(), 0);
  for (int64_t i : asked) EXPECT_TRUE(i >= 0 && i < 3) << "asked for page " << i;
}

// Which page a carousel that turns by itself shows depends only on when it
// is looked at: it reads as all its pages, in order, whenever it is read,
// and with it its page control reads as how many pages turn. One that only
// a finger moves reads as the page it shows.
TEST_F(CycleScrollViewTest, ACarouselThatTurnsByItselfReadsAsAllItsPagesWheneverItIsRead) {
  auto read = [this] {
    ui::DescribeContext context;
    carousel->describe(context);
    pageControl->describe(context);
    return context.text();
  };
  auto labelPages = [this] {
    for (size_t i = 0; i < pages.size(); ++i) {
      auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, kWidth, kWidth / 2});
      label->setText("page " + std::to_string(i));
      pages[i] = label;
    }
  };
  makeCarousel(3);
  labelPages();
  carousel->name = "banner";
  pageControl->name = "dots";
  pageControl->pagesTurnByThemselves = true;
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  const std::string whole =
      "banner @banner, 3 pages turning by themselves: label \"page 0\", label \"page 1\", label \"page 2\"\n"
      "pages @dots 3, turning by themselves\n";
  EXPECT_EQ(read(), whole);
  for (double step : {kInterval + 0.05, kPageMove / 2, kPageMove, kInterval}) {
    loop().runFor(step);
    EXPECT_EQ(read(), whole) << "page " << carousel->currentPageIndex << ", at " << offsetX();
  }
  EXPECT_EQ(carousel->currentPageIndex, 2) << "it turned meanwhile";

  makeCarousel(3, 0);
  labelPages();
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  EXPECT_EQ(read(), "label \"page 0\"\npages 1/3\n");
}

TEST_F(CycleScrollViewTest, DraggingBackFromTheFirstPageShowsTheLastAndHoldsTheTimer) {
  makeCarousel(3);
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  loop().runFor(2.0);
  ui::Automation ui;
  ASSERT_TRUE(ui.drag(carousel->scrollView.get(), {200, 0})) << ui.lastError();
  loop().runFor(kPageMove);
  EXPECT_EQ(told, (std::vector<int64_t>{2})) << "page 0 back to the last page";
  EXPECT_EQ(shown(), "P1@0 P2@320 P0@640");
  EXPECT_EQ(offsetX(), kWidth);
  EXPECT_EQ(pageControl->currentPage(), 2);

  // The drag held the timer; it ticks again one interval after the finger lifted (t = 2).
  loop().runFor(kInterval - 0.01 - kPageMove);
  EXPECT_EQ(told.size(), 1u) << "no tick at t = 5: the drag restarted the wait";
  loop().runFor(0.01 + kPageMove);
  EXPECT_EQ(told, (std::vector<int64_t>{2, 0}));

  // Forward by finger: from page 0 to page 1.
  ASSERT_TRUE(ui.drag(carousel->scrollView.get(), {-200, 0}));
  loop().runFor(kPageMove);
  EXPECT_EQ(told, (std::vector<int64_t>{2, 0, 1}));
  EXPECT_EQ(offsetX(), kWidth);
}

TEST_F(CycleScrollViewTest, WithoutAnIntervalOnlyTheFingerMovesIt) {
  makeCarousel(3, 0);
  EXPECT_EQ(carousel->animationTimer, nullptr);
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  loop().runFor(60);
  EXPECT_TRUE(told.empty());
  ui::Automation ui;
  ASSERT_TRUE(ui.drag(carousel->scrollView.get(), {-200, 0}));
  loop().runFor(60);
  EXPECT_EQ(told, (std::vector<int64_t>{1}));
}

TEST_F(CycleScrollViewTest, NoPagesMeansNoLayoutAndAPausedTimer) {
  makeCarousel(3);
  carousel->setTotalPagesCount([] { return int64_t{0}; });
  loop().runFor(30);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(carousel->scrollView->subviews().empty());
  EXPECT_TRUE(told.empty());
  EXPECT_GE(carousel->animationTimer->fireDate(), ui::Timer::distantFuture());
}

TEST_F(CycleScrollViewTest, ATapTellsTheCurrentPageOnceWhateverTheTimerDoes) {
  makeCarousel(3);
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  ui::Automation ui;
  ASSERT_TRUE(ui.tap(pages[0].get())) << ui.lastError();
  EXPECT_EQ(tapLog.taps, (std::vector<int64_t>{0}));

  // The same page views come back at every layout; each still takes one tap.
  loop().runFor(4 * kInterval + kPageMove);
  ASSERT_EQ(carousel->currentPageIndex, 1);
  ASSERT_TRUE(ui.tap(pages[1].get()));
  EXPECT_EQ(tapLog.taps, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(pages[1]->gestureRecognizers().size(), 1u);

  // While a finger holds the timer.
  pauseTimer(carousel->animationTimer.get());
  ASSERT_TRUE(ui.tap(pages[1].get()));
  EXPECT_EQ(tapLog.taps, (std::vector<int64_t>{0, 1, 1}));
}

TEST_F(CycleScrollViewTest, ANewPageCountRestartsTheWaitAndBringsTheIndexBackIntoRange) {
  makeCarousel(4);
  carousel->setTotalPagesCount([] { return int64_t{4}; });
  loop().runFor(3 * kInterval + kPageMove);
  ASSERT_EQ(carousel->currentPageIndex, 3);
  told.clear();
  asked.clear();

  // Three pages now: page 3 no longer exists.
  pages.resize(3);
  pageControl->numberOfPages = 3;
  loop().runFor(2.0);
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  EXPECT_EQ(carousel->currentPageIndex, 0);
  EXPECT_EQ(told, (std::vector<int64_t>{0}));
  EXPECT_EQ(pageControl->currentPage(), 0);
  for (int64_t i : asked) EXPECT_TRUE(i >= 0 && i < 3) << "asked for page " << i;
  EXPECT_EQ(shown(), "P2@0 P0@320 P1@640");

  // The old schedule (a tick at t = 20) is gone: the next comes 5 s after the new count.
  loop().runFor(kInterval - 0.01);
  EXPECT_EQ(told.size(), 1u);
  loop().runFor(0.01 + kPageMove);
  EXPECT_EQ(told, (std::vector<int64_t>{0, 1}));
}

TEST_F(CycleScrollViewTest, PauseAndResumeMoveOnlyTheFireDateOfAValidTimer) {
  int ticks = 0;
  auto timer = ui::Timer::scheduled(2.0, true, [&](ui::Timer&) { ++ticks; });
  pauseTimer(timer.get());
  loop().runFor(10);
  EXPECT_EQ(ticks, 0);
  resumeTimerAfterTimeInterval(timer.get(), 1.0);
  loop().runFor(1.0);
  EXPECT_EQ(ticks, 1) << "one interval from now";
  loop().runFor(4.0);
  EXPECT_EQ(ticks, 3) << "then at the timer's own interval";

  timer->invalidate();
  const double date = timer->fireDate();
  pauseTimer(timer.get());
  resumeTimerAfterTimeInterval(timer.get(), 1.0);
  EXPECT_EQ(timer->fireDate(), date) << "an invalidated timer is left alone";
  loop().runFor(10);
  EXPECT_EQ(ticks, 3);
  pauseTimer(nullptr);
  resumeTimerAfterTimeInterval(nullptr, 1.0);
}

TEST_F(CycleScrollViewTest, ACarouselThatGoesAwayStopsItsTimer) {
  makeCarousel(3);
  carousel->setTotalPagesCount([] { return int64_t{3}; });
  std::weak_ptr<ui::Timer> timer = carousel->animationTimer;
  carousel->removeFromSuperview();
  carousel.reset();
  loop().runFor(3 * kInterval);
  EXPECT_TRUE(told.empty());
  auto t = timer.lock();
  EXPECT_TRUE(!t || !t->isValid());
}

}  // namespace
}  // namespace sharedviews
