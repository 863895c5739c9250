// The progress ring and the download-state button built on it.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Automation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "study/download/CircularProgressView.h"
#include "study/download/JnCircularProgressView.h"
#include "tests/support/TestApp.h"

namespace {

// Expected arc angles and the spin target are written in radians as fractions of this constant.
constexpr double kPi = 3.14159265358979323846;

// Each test gets a fresh TestApp without a server. loop() exposes its run loop so tests can let
// time pass while animations run, and TearDown releases the app.
class RingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
  }
  void TearDown() override { app_.reset(); }
  base::RunLoop& loop() { return app_->loop(); }

  // The single arc of the ring's path.
  static const ui::BezierPath::Element& arc(const JnCircularProgressView& ring) {
    // EXPECT_EQ records a failure without stopping the test, so callers still go on to read the
    // front element.
    EXPECT_EQ(ring.shapeLayer->path.elements.size(), 1u);
    return ring.shapeLayer->path.elements.front();
  }

  std::unique_ptr<testsupport::TestApp> app_;
};

// A default ring is 28 x 28 with its centre at (14, 14), and the spinning arc's radius is 13, one
// line width inside the edge. The arc runs from 29π/15 to π/15, so only a 2π/15 gap is left open.
TEST_F(RingTest, ANewRingSpinsANearlyClosedArcAndSendsNoActions) {
  JnCircularProgressView ring;
  EXPECT_EQ(ring.frame(), (ui::Rect{0, 0, 28, 28}));
  EXPECT_EQ(ring.lineWidth, 1);
  EXPECT_TRUE(ring.isSpinning());
  const auto* spin = ring.shapeLayer->animationForKey("indeterminateAnimation");
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->keyPath, "transform.rotation.z");
  EXPECT_DOUBLE_EQ(spin->toValue, 2 * kPi);
  EXPECT_DOUBLE_EQ(spin->duration, 1.0);
  EXPECT_TRUE(std::isinf(spin->repeatCount));
  const auto& a = arc(ring);
  EXPECT_DOUBLE_EQ(a.radius, 13);
  EXPECT_DOUBLE_EQ(a.startAngle, 29 * kPi / 15);
  EXPECT_DOUBLE_EQ(a.endAngle, kPi / 15);
  EXPECT_FALSE(a.clockwise);
  EXPECT_EQ(a.point, (ui::Point{14, 14}));
  EXPECT_DOUBLE_EQ(ring.shapeLayer->strokeEnd, 1);
  EXPECT_FALSE(ring.shapeLayer->fillColor);
  EXPECT_TRUE(ring.backgroundLayer->hidden);
  EXPECT_DOUBLE_EQ(ring.backgroundLayer->contentsScale, 2);

  // While the ring spins at zero progress, sendActions reaches no target, even after ten seconds
  // of the loop. The first nonzero progress stops the spinning, and the same call then delivers
  // once.
  int actions = 0;
  ring.addTarget(ui::ValueChanged, [&](ui::Control&) { ++actions; });
  ring.sendActions(ui::ValueChanged);
  EXPECT_EQ(actions, 0);
  loop().runFor(10);
  EXPECT_TRUE(ring.isSpinning()) << "without end";
  ring.setProgress(0.1f);
  ring.sendActions(ui::ValueChanged);
  EXPECT_EQ(actions, 1);
}

// On a 26 x 26 ring the progress arc has radius 11, two inside the half width of 13. The spinning
// arc at progress 0 has radius 12. The arc starts at 3π/2 and runs a full turn clockwise to 7π/2 =
// 3π/2 + 2π; strokeEnd 0.5 then trims it to half.
TEST_F(RingTest, HalfARingFromTwelveClockwiseToSixWithoutAnimation) {
  JnCircularProgressView ring(ui::Rect{0, 0, 26, 26});
  ring.setProgress(0.5f);
  EXPECT_FALSE(ring.isSpinning());
  EXPECT_FALSE(ring.backgroundLayer->hidden);
  EXPECT_FALSE(ring.shapeLayer->animationForKey("animation"));
  const auto& a = arc(ring);
  EXPECT_DOUBLE_EQ(a.radius, 11);
  EXPECT_DOUBLE_EQ(a.startAngle, 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(a.endAngle, 7 * kPi / 2);
  EXPECT_TRUE(a.clockwise);
  EXPECT_DOUBLE_EQ(ring.shapeLayer->strokeEnd, 0.5);

  ring.setProgress(0.0f);
  EXPECT_TRUE(ring.isSpinning());
  EXPECT_DOUBLE_EQ(arc(ring).radius, 12);
  EXPECT_DOUBLE_EQ(ring.shapeLayer->strokeEnd, 1);

  // Progress above 1 is stored unclamped, and strokeEnd is only checked to be at least 1.
  ring.setProgress(1.5f);
  EXPECT_FLOAT_EQ(ring.progress(), 1.5f) << "kept as set";
  EXPECT_GE(ring.shapeLayer->strokeEnd, 1.0) << "a full ring";
}

// Leaving the spinning state with animation grows strokeEnd from 0 to the target over one second.
// The model value is already set to the target, so the end state shows even without the animation.
TEST_F(RingTest, AnimatedProgressGrowsFromZeroAfterSpinning) {
  JnCircularProgressView ring;
  ring.setProgress(1.0f, true);
  const auto* grow = ring.shapeLayer->animationForKey("animation");
  ASSERT_TRUE(grow);
  EXPECT_EQ(grow->keyPath, "strokeEnd");
  EXPECT_DOUBLE_EQ(grow->fromValue, 0);
  EXPECT_DOUBLE_EQ(grow->toValue, 1);
  EXPECT_DOUBLE_EQ(grow->duration, 1.0);
  EXPECT_DOUBLE_EQ(ring.shapeLayer->strokeEnd, 1.0);

  // The shape layer picks up lineWidth only on the next setProgress. The second animation starts
  // from 1.0, the value shown before it. Returning to 0 removes the grow animation.
  ring.lineWidth = 3;  // takes effect at the next change
  EXPECT_DOUBLE_EQ(ring.shapeLayer->lineWidth, 1);
  ring.setProgress(0.25f, true);
  EXPECT_DOUBLE_EQ(ring.shapeLayer->lineWidth, 3);
  EXPECT_DOUBLE_EQ(ring.shapeLayer->animationForKey("animation")->fromValue, 1.0) << "from the value shown";
  ring.setProgress(0.0f);
  EXPECT_FALSE(ring.shapeLayer->animationForKey("animation"));
}

// The tint is applied both to the arc's stroke and to the background layer. Moving or resizing the
// ring's frame leaves both layers at their built size of 28 x 28.
TEST_F(RingTest, TintAndFrame) {
  JnCircularProgressView ring;
  const ui::Color green = ui::Color::fractions(0, 0.607843, 0.298039);
  ring.setProgressTintColor(green);
  EXPECT_EQ(ring.progressTintColor(), green);
  EXPECT_EQ(ring.shapeLayer->strokeColor, green);
  EXPECT_EQ(ring.backgroundLayer->tintColor(), green);
  ring.setFrame(ui::Rect{5, 5, 60, 60});
  EXPECT_EQ(ring.shapeLayer->frame, (ui::Rect{0, 0, 28, 28})) << "the layers keep their size";
}

// --- the download-state button ----------------------------------------------

class ButtonTest : public RingTest {
 protected:
  // The button is 60 x 44 and is made after the app, then released before it.
  void SetUp() override {
    RingTest::SetUp();
    button = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 60, 44});
  }
  void TearDown() override {
    button.reset();
    RingTest::TearDown();
  }
  std::shared_ptr<CircularProgressView> button;
  bool ringShown() { return !button->progressView->isHidden(); }
};

TEST_F(ButtonTest, IsBuiltAroundItsImage) {
  // The ring is 3 wider than the 23 x 23 image and centred on it, so it sits at 26 − 1.5 = 24.5
  // and 0 − 1.5 = −1.5.
  EXPECT_EQ(button->imageView->frame(), (ui::Rect{26, 0, 23, 23}));
  EXPECT_EQ(button->progressView->frame(), (ui::Rect{24.5, -1.5, 26, 26}));
  EXPECT_EQ(button->progressView->progressTintColor(), ui::Color::fractions(0, 0.607843, 0.298039, 1.0));
  EXPECT_FLOAT_EQ(button->progressView->progress(), 0.0f);
  EXPECT_EQ(button->gestureRecognizers().size(), 1u);
}

TEST_F(ButtonTest, StatusImagesAndRing) {
  struct Case {
    int64_t status;
    bool isPlay;
    const char* image;
    bool ring;
  };
  // Progress 0.3 is set first so that statuses 1, 3 and 6 can show their ring. Status 4 picks its
  // image from isPlay.
  button->setProgress(0.3f);
  const std::vector<Case> cases = {{0, false, "download_normal", false}, {1, false, "download_init", true},
                                   {2, false, "download_wait", false},   {3, false, "download_wait", true},
                                   {4, false, "download_finished", false}, {4, true, "download_play", false},
                                   {6, false, "download_pause", true}};
  for (const Case& c : cases) {
    button->isPlay = c.isPlay;
    button->changProgressStatus(c.status);
    EXPECT_EQ(button->imageName(), c.image) << c.status;
    EXPECT_EQ(ringShown(), c.ring) << c.status;
  }
  // Other values are stored; image and ring stay as they were.
  for (int64_t other : {5, 7, -1}) {
    button->changProgressStatus(other);
    EXPECT_EQ(button->status(), other);
    EXPECT_EQ(button->imageName(), "download_pause");
    EXPECT_TRUE(ringShown());
  }
}

// Statuses 3 and 6 hide the ring while the progress is zero. setProgress only stores a new value,
// and the ring appears only when a status is set again, here 3 with the stored 0.5.
TEST_F(ButtonTest, AZeroProgressKeepsTheRingOfStatusThreeAndSixHidden) {
  button->changProgressStatus(3);
  EXPECT_FALSE(ringShown());
  button->setProgress(0.5f);
  EXPECT_FALSE(ringShown()) << "stored, but the ring is never shown by a progress report";
  button->changProgressStatus(3);
  EXPECT_TRUE(ringShown());
  EXPECT_FLOAT_EQ(button->progressView->progress(), 0.5f);

  button->changProgressStatus(6);
  button->setProgress(0.0f);
  EXPECT_FALSE(ringShown());

  // Status 1 is exempt: its package download reports no progress and spins.
  button->changProgressStatus(1);
  EXPECT_TRUE(ringShown());
  EXPECT_TRUE(button->progressView->isSpinning());
  button->setProgress(0.0f);
  EXPECT_TRUE(ringShown());
  button->showProgressView(true);
  EXPECT_FALSE(ringShown()) << "showProgressView hides the ring while the progress is 0";

  button->setProgress(0.4f);
  button->showProgressView(true);
  EXPECT_TRUE(ringShown());
  button->showProgressView(false);
  EXPECT_FALSE(ringShown());
}

// The delegate records which button each tap came from, so the test can count taps and check the
// sender.
class TapLog : public CircularProgressViewDelegate {
 public:
  std::vector<CircularProgressView*> taps;
  void CPVClick(CircularProgressView& b) override { taps.push_back(&b); }
};

// The window is made key and the loop drained so the button is on screen before Automation taps
// it. Taps on the image, the button and the ring each reach the delegate once, for three in all.
TEST_F(ButtonTest, ATapGoesToTheDelegateOncePerTap) {
  auto screen = std::make_shared<ui::ViewController>();
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  loop().drain();
  button->setFrame(ui::Rect{200, 100, 60, 44});
  screen->view()->addSubview(button);
  TapLog log;
  button->delegate = &log;
  button->changProgressStatus(0);

  ui::Automation ui;
  ASSERT_TRUE(ui.tap(button->imageView.get())) << ui.lastError();
  ASSERT_TRUE(ui.tap(button.get())) << ui.lastError();
  // A shown ring does not keep the tap from the button.
  button->setProgress(0.5f);
  button->changProgressStatus(6);
  ASSERT_TRUE(ui.tap(button->progressView.get())) << ui.lastError();
  ASSERT_EQ(log.taps.size(), 3u);
  EXPECT_EQ(log.taps[0], button.get());
  EXPECT_EQ(button->status(), 6) << "the button itself changes nothing";
}

}  // namespace
