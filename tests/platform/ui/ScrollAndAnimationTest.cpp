// Scroll views report every offset change; paging and pulls; animations
// complete on the clock.
#include <cmath>

#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Records delegate calls as strings, with offsets rounded to whole points; onScroll lets a test
// move the offset from inside didScroll.
class ScrollLog : public ui::ScrollViewDelegate {
 public:
  std::vector<std::string> events;
  std::function<void(ui::ScrollView&)> onScroll;
  void scrollViewDidScroll(ui::ScrollView& s) override {
    // lround before the cast, so a value such as 99.9999 prints as 100 and not 99.
    events.push_back("scroll " + std::to_string(static_cast<int>(std::lround(s.contentOffset().x))) + "," +
                     std::to_string(static_cast<int>(std::lround(s.contentOffset().y))));
    if (onScroll) onScroll(s);
  }
  void scrollViewWillBeginDragging(ui::ScrollView&) override { events.push_back("willBeginDragging"); }
  void scrollViewDidEndDragging(ui::ScrollView&, bool d) override {
    events.push_back(std::string("didEndDragging ") + (d ? "decelerate" : "stop"));
  }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { events.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { events.push_back("didEndAnimation"); }
};

class ScrollAndAnimationTest : public UiTest {};

TEST_F(ScrollAndAnimationTest, OffsetSetInsideDidScrollIsReportedToo) {
  auto sv = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 480});
  sv->setContentSize({640, 480});
  ScrollLog log;
  // The carousel rule: reaching the end jumps back to the middle page.
  log.onScroll = [](ui::ScrollView& s) {
    if (s.contentOffset().x >= 320) s.setContentOffset({0, 0});
  };
  sv->delegate = &log;
  // Setting 320 reports "scroll 320,0"; the nested reset to 0 reports "scroll 0,0" after it.
  sv->setContentOffset({320, 0});
  EXPECT_EQ(log.events, (std::vector<std::string>{"scroll 320,0", "scroll 0,0"}));
  log.events.clear();
  // The offset is already 0, so nothing changes and nothing is reported.
  sv->setContentOffset({0, 0});
  EXPECT_TRUE(log.events.empty()) << "no change, no report";
  // -64 is below 320, so onScroll leaves it, and the negative value is kept.
  sv->setContentOffset({0, -64});
  EXPECT_EQ(log.events.back(), "scroll 0,-64") << "negative offsets are allowed";
}

TEST_F(ScrollAndAnimationTest, AnimatedOffsetStepsOnTheClockAndIsCancelledByADirectSet) {
  auto sv = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 480});
  sv->setContentSize({320, 2000});
  ScrollLog log;
  sv->delegate = &log;
  // Nothing is reported at once; over kAnimationDuration the offset moves in three steps, 100, 200
  // and 300, and then the animation's end is reported.
  sv->setContentOffset({0, 300}, true);
  EXPECT_TRUE(log.events.empty());
  loop().runFor(ui::ScrollView::kAnimationDuration);
  EXPECT_EQ(log.events, (std::vector<std::string>{"scroll 0,100", "scroll 0,200", "scroll 0,300", "didEndAnimation"}));
  log.events.clear();
  // Going back from 300, one step to 200 is reported by 0.1; the direct set to 50 then cancels the
  // animation, so no later steps and no end report follow.
  sv->setContentOffset({0, 0}, true);
  loop().runFor(0.1);
  sv->setContentOffset({0, 50});
  loop().runFor(1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"scroll 0,200", "scroll 0,50"}));
}

TEST_F(ScrollAndAnimationTest, PagingDragSnapsToTheNearestPage) {
  auto root = std::make_shared<ui::ViewController>();
  auto window = show(root);
  auto sv = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 200});
  sv->pagingEnabled = true;
  // 960 points of content make three pages of 320.
  sv->setContentSize({960, 200});
  root->view()->addSubview(sv);
  ScrollLog log;
  sv->delegate = &log;
  ui::Automation ui;
  // A drag of -200 moves the offset to 200, past half a page (160), so it ends with deceleration
  // and snaps to 320.
  ASSERT_TRUE(ui.drag(sv.get(), {-200, 0}));
  EXPECT_EQ(log.events.front(), "willBeginDragging");
  EXPECT_EQ(log.events.back(), "didEndDragging decelerate");
  loop().runFor(ui::ScrollView::kAnimationDuration);
  EXPECT_EQ(log.events.back(), "didEndDecelerating");
  EXPECT_EQ(sv->contentOffset().x, 320);
  // A short drag springs back to the same page, also decelerating.
  log.events.clear();
  // From 320, a drag of +100 reaches 220, which is 100 from page 320 and 220 from page 0, so it
  // springs back to 320.
  ASSERT_TRUE(ui.drag(sv.get(), {100, 0}));
  ui.settle();
  EXPECT_EQ(sv->contentOffset().x, 320);
  EXPECT_EQ(log.events.back(), "didEndDecelerating");
  // A vertical drag of a horizontal pager is not its business.
  log.events.clear();
  // The content is no taller than the view (200), so a vertical drag produces no delegate events.
  ASSERT_TRUE(ui.drag(sv.get(), {0, 100}));
  EXPECT_TRUE(log.events.empty());
}

TEST_F(ScrollAndAnimationTest, PullDownRefreshesAndPullUpLoadsMore) {
  auto root = std::make_shared<ui::ViewController>();
  auto window = show(root);
  auto sv = std::make_shared<ui::ScrollView>(root->view()->bounds());
  sv->setContentSize({320, 1000});
  int refreshed = 0, loaded = 0;
  sv->setRefreshHeader(ui::RefreshControl::header([&] { ++refreshed; }));
  sv->setRefreshFooter(ui::RefreshControl::footer([&] { ++loaded; }));
  root->view()->addSubview(sv);
  ui::Automation ui;
  // A pull calls the header's action once, leaves it refreshing and settles the list back at
  // offset 0.
  ASSERT_TRUE(ui.pullToRefresh());
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(sv->refreshHeader()->isRefreshing());
  EXPECT_EQ(sv->contentOffset().y, 0) << "the list settles back at its top";
  // The automation still performs the pull, but the header's action is not called again while it
  // is refreshing.
  ASSERT_TRUE(ui.pullToRefresh());
  EXPECT_EQ(refreshed, 1) << "no second refresh while one runs";
  sv->refreshHeader()->endRefreshing();
  ASSERT_TRUE(ui.loadMore());
  EXPECT_EQ(loaded, 1);
  // After no more data, loadMore still succeeds as a gesture, but the footer's action is not
  // called again.
  sv->refreshFooter()->endRefreshingWithNoMoreData();
  ASSERT_TRUE(ui.loadMore());
  EXPECT_EQ(loaded, 1);
}

TEST_F(ScrollAndAnimationTest, PinchZoomsTheDelegatesViewWithinItsScales) {
  class Zoom : public ScrollLog {
   public:
    std::shared_ptr<ui::ImageView> picture;
    ui::View* viewForZoomingInScrollView(ui::ScrollView&) override { return picture.get(); }
    // std::to_string prints six decimals, so substr(0, 4) turns 2.000000 into "2.00".
    void scrollViewDidZoom(ui::ScrollView& s) override { events.push_back("didZoom " + std::to_string(s.zoomScale()).substr(0, 4)); }
    void scrollViewDidEndZooming(ui::ScrollView&, ui::View* v, double scale) override {
      events.push_back("didEndZooming " + std::to_string(scale).substr(0, 4) + (v == picture.get() ? " picture" : ""));
    }
  } zoom;
  auto root = std::make_shared<ui::ViewController>();
  auto window = show(root);
  auto sv = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 480});
  // The pinch of 3.0 is clamped to the 2.0 maximum, so the 320x480 picture and the content size
  // become 640x960.
  sv->maximumZoomScale = 2.0;
  zoom.picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, 480});
  sv->addSubview(zoom.picture);
  sv->delegate = &zoom;
  root->view()->addSubview(sv);
  ui::Automation ui;
  ASSERT_TRUE(ui.pinch(sv.get(), 3.0));
  EXPECT_EQ(zoom.events, (std::vector<std::string>{"didZoom 2.00", "didEndZooming 2.00 picture"}))
      << "halfway (2.0), then clamped at the maximum";
  EXPECT_EQ(sv->contentSize(), (ui::Size{640, 960}));
  EXPECT_DOUBLE_EQ(zoom.picture->frame().width(), 640);
}

TEST_F(ScrollAndAnimationTest, AnimationsApplyAtOnceAndCompleteOnTheClock) {
  auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
  std::vector<std::string> done;
  // The new values apply at once; the completion waits for the 0.3 seconds to pass and then
  // reports finished.
  ui::View::animate(0.3, [&] { v->setAlpha(0); v->setFrame({0, 200, 100, 100}); },
                    [&](bool finished) { done.push_back(finished ? "a finished" : "a cancelled"); });
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->frame().y(), 200);
  loop().runFor(0.29);
  EXPECT_TRUE(done.empty());
  loop().runFor(0.01);
  EXPECT_EQ(done, (std::vector<std::string>{"a finished"}));

  // b and c both set the centre; c, started later, cancels b, and after the drain b's completion
  // has run with false.
  ui::View::animate(1.0, [&] { v->setCenter({10, 10}); }, [&](bool f) { done.push_back(f ? "b finished" : "b cancelled"); });
  ui::View::animate(0.3, [&] { v->setCenter({20, 20}); }, [&](bool f) { done.push_back(f ? "c finished" : "c cancelled"); });
  loop().drain();
  EXPECT_EQ(done.back(), "b cancelled") << "a later animation of the same property cancels the earlier";
  auto other = std::make_shared<ui::View>();
  ui::View::animate(1.0, [&] { other->setAlpha(0.5); }, [&](bool f) { done.push_back(f ? "d finished" : "d cancelled"); });
  // Removing d's animations cancels it at once; c finishes at 0.3, within the next second, so it
  // is logged last.
  other->layer().removeAllAnimations();
  loop().runFor(1.0);
  EXPECT_EQ(done, (std::vector<std::string>{"a finished", "b cancelled", "d cancelled", "c finished"}));

  // Nothing animatable changed: completes at the next turn; a page curl is recorded.
  bool empty = false;
  // The block changes nothing animatable, so the completion runs after a drain, however long the
  // duration.
  ui::View::animate(5.0, [] {}, [&](bool) { empty = true; });
  loop().drain();
  EXPECT_TRUE(empty);
  // The begin and commit calls record one page-curl transition with its identifier and duration,
  // without running a block.
  ui::View::beginAnimations("animationID");
  ui::View::setAnimationDuration(0.7);
  ui::View::setAnimationTransition(ui::ViewTransition::CurlUp, v.get(), true);
  ui::View::commitAnimations();
  ASSERT_EQ(ui::Animator::shared().transitions().size(), 1u);
  EXPECT_EQ(ui::Animator::shared().transitions()[0].identifier, "animationID");
  EXPECT_EQ(ui::Animator::shared().transitions()[0].transition, ui::ViewTransition::CurlUp);
  EXPECT_DOUBLE_EQ(ui::Animator::shared().transitions()[0].duration, 0.7);
}

}  // namespace
}  // namespace uitest
