// Turning the interface for landscape screens and with the device; the
// slider's stepwise drag and its endings; strokes and drags of a finger on
// a view (a pen, the volume gesture on a video), from the automation API and
// the terminal.

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/base/NotificationCenter.h"
#include "platform/media/OutputVolume.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Terminal.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// A screen that logs its root view's size at each step of its life.
class SizedScreen : public ui::ViewController {
 public:
  // The orientation mask and the autorotate answer are fixed at construction; every lifecycle
  // callback writes the root view's size to the shared log.
  SizedScreen(unsigned mask, bool autorotate, EventLog& log) : mask_(mask), autorotate_(autorotate), log_(log) {}
  unsigned supportedInterfaceOrientations() const override { return mask_; }
  bool shouldAutorotate() const override { return autorotate_; }
  void viewDidLoad() override { log_.add("load " + size()); }
  void viewWillAppear(bool) override { log_.add("willAppear " + size()); }
  void viewDidAppear(bool) override { log_.add("didAppear " + size()); }
  // Formats the view's bounds as width x height, e.g. "320x568".
  std::string size() const { return ui::toString(viewIfLoaded()->bounds().size); }

 private:
  unsigned mask_;
  bool autorotate_;
  EventLog& log_;
};

// Logs the touches it gets, in its own coordinates; each move of a finger
// going up turns the volume up a step, as a video's volume gesture does.
class TouchLog : public ui::View {
 public:
  TouchLog(ui::Rect frame, EventLog& log) : View(frame), log_(log) {}
  void touchesBegan(const ui::Touches& t, const ui::Event&) override { add("began", *t[0]); }
  void touchesMoved(const ui::Touches& t, const ui::Event&) override {
    add("moved", *t[0]);
    // Moves compare the current and previous locations; y grows downward, so p.y < q.y means the
    // finger went up.
    ui::Point p = t[0]->locationInView(this), q = t[0]->previousLocationInView(this);
    auto& v = media::OutputVolume::shared();
    // Each upward move adds 0.0225; a drag of 0,-40 in 4 steps gives four such moves, 0.5 + 4 ×
    // 0.0225 = 0.59.
    if (p.y < q.y) v.setVolume(v.volume() + 0.0225);
  }
  void touchesEnded(const ui::Touches& t, const ui::Event&) override { add("ended", *t[0]); }
  void touchesCancelled(const ui::Touches& t, const ui::Event&) override { add("cancelled", *t[0]); }

 private:
  void add(const char* what, const ui::Touch& t) {
    log_.add(std::string(what) + " " + ui::toString(t.locationInView(this)));
    // The point is kept beside the log line so tests can measure the distance between reports.
    points.push_back(t.locationInView(this));
  }
  EventLog& log_;

 public:
  std::vector<ui::Point> points;  // where the finger was at each report
};

class OrientationAndFingersTest : public UiTest {
 protected:
  // Runs a script through a Terminal that writes into a string, with echo on; returns all it
  // printed and, if asked, the failure count from runScript.
  std::string run(const std::string& script, int* failures = nullptr) {
    std::ostringstream out;
    ui::Terminal terminal(out);
    terminal.echo = true;
    std::istringstream in(script);
    int f = terminal.runScript(in);
    if (failures) *failures = f;
    return out.str();
  }
};

// A landscape-right-only screen is presented over a portrait-only one: it is loaded with upright
// bounds (320x568) and has turned by the time it appears (568x320).
TEST_F(OrientationAndFingersTest, ALandscapeScreenIsLoadedUprightAndShownTurned) {
  auto root = std::make_shared<SizedScreen>(ui::OrientationMaskPortrait, false, log);
  auto window = show(root);
  log.clear();
  auto viewer = std::make_shared<SizedScreen>(ui::OrientationMaskLandscapeRight, true, log);
  root->presentViewController(viewer, true);
  // Runs the loop for the whole transition so the presentation has finished before the checks.
  loop().runFor(ui::kTransitionDuration);
  EXPECT_EQ(log.joined(), "load 320x568, willAppear 568x320, didAppear 568x320");
  EXPECT_EQ(window->interfaceOrientation(), ui::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(application().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(ui::Screen::main().bounds().size, (ui::Size{320, 568})) << "the screen keeps its upright bounds";
  EXPECT_EQ(root->size(), "320x568") << "the screen below cannot turn";
  // describe() begins with an orientation line; "landscape (home button right)\n" is exactly 30
  // characters.
  EXPECT_EQ(ui::Automation().describe().substr(0, 30), "landscape (home button right)\n");

  // Turning the device does not turn a screen fixed to one side.
  ui::Automation().rotate(ui::DeviceOrientation::LandscapeRight);
  // The viewer allows only landscape right, so turning the device to it leaves the window as it
  // was.
  EXPECT_EQ(window->interfaceOrientation(), ui::InterfaceOrientation::LandscapeRight);

  log.clear();
  // Dismissing brings back the portrait root; it was loaded already, so the log holds only the two
  // appearance steps.
  viewer->dismissViewController(true);
  loop().runFor(ui::kTransitionDuration);
  EXPECT_EQ(window->interfaceOrientation(), ui::InterfaceOrientation::Portrait);
  EXPECT_EQ(window->bounds().size, (ui::Size{320, 568}));
  EXPECT_EQ(log.joined(), "willAppear 320x568, didAppear 320x568");
  EXPECT_EQ(ui::Automation().describe().find("landscape"), std::string::npos);
}

TEST_F(OrientationAndFingersTest, TheDeviceTurnsOnlyScreensThatAutorotateToThatSide) {
  struct Case {
    const char* what;
    unsigned mask;
    bool autorotate;
    const char* command;
    ui::InterfaceOrientation expected;
  };
  // As the table shows, the device turned "landscape" gives interface LandscapeRight and
  // "landscape-right" gives LandscapeLeft; a portrait-only screen or one that does not autorotate
  // stays portrait.
  const Case cases[] = {
      {"both landscapes, turned left", ui::OrientationMaskAllButUpsideDown, true, "rotate landscape",
       ui::InterfaceOrientation::LandscapeRight},
      {"both landscapes, turned right", ui::OrientationMaskAllButUpsideDown, true, "rotate landscape-right",
       ui::InterfaceOrientation::LandscapeLeft},
      {"portrait only", ui::OrientationMaskPortrait, true, "rotate landscape", ui::InterfaceOrientation::Portrait},
      {"does not autorotate", ui::OrientationMaskAllButUpsideDown, false, "rotate landscape",
       ui::InterfaceOrientation::Portrait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an upright device, so an earlier case's turn does not carry over.
    ui::Automation().rotate(ui::DeviceOrientation::Portrait);
    auto screen = std::make_shared<SizedScreen>(c.mask, c.autorotate, log);
    auto window = show(screen);
    int heard = 0;
    auto token = base::NotificationCenter::defaultCenter().observe(
        ui::kDeviceOrientationDidChange, [&](const base::Notification&) { ++heard; });
    run(std::string(c.command) + "\n");
    EXPECT_EQ(heard, 1) << "screens hear the device turn in any case";
    EXPECT_EQ(window->interfaceOrientation(), c.expected);
    bool turned = ui::isLandscape(c.expected);
    EXPECT_EQ(screen->size(), turned ? "568x320" : "320x568");
    // Turning back must restore the upright size in every case.
    run("rotate portrait\n");
    EXPECT_EQ(screen->size(), "320x568");
    // This case's window is hidden before the next case shows its own.
    window->setHidden(true);
  }
}

TEST_F(OrientationAndFingersTest, ASliderDragsStepByStepAndEndsThreeWays) {
  auto screen = std::make_shared<ui::ViewController>();
  auto window = show(screen);
  auto slider = std::make_shared<ui::Slider>(ui::Rect{20, 100, 280, 30});
  slider->name = "seek";
  slider->maximumValue = 600;
  screen->view()->addSubview(slider);
  auto logEvent = [&](const char* what) {
    // The event is picked by the name's first letter: v value changed, d touch down, i up inside,
    // o up outside, anything else cancel. `what` is captured by value because the loop's pointer
    // changes.
    slider->addTarget(what[0] == 'v' ? ui::ValueChanged
                      : what[0] == 'd' ? ui::TouchDown
                      : what[0] == 'i' ? ui::TouchUpInside
                      : what[0] == 'o' ? ui::TouchUpOutside
                                       : ui::TouchCancel,
                      [&, what](ui::Control&) {
                        // Only value events add the slider's value, cut to an int.
                        log.add(std::string(what) + (what[0] == 'v' ? " " + std::to_string(static_cast<int>(slider->value())) : ""));
                      });
  };
  for (const char* w : {"down", "value", "inside", "outside", "cancel"}) logEvent(w);
  struct Case {
    const char* command;
    const char* events;
  };
  // Steps split the distance from the current value evenly: 0 to 300 in 3 gives 100, 200, 300.
  // With no count, as back to 0, one step is made. 300 was left at 0, so 60 in 2 gives 30, 60 and
  // then cancel. With no target, "slide" takes the only slider on screen.
  const Case cases[] = {
      {"slide @seek 300 3", "down, value 100, value 200, value 300, inside"},
      {"slide 0 outside", "down, value 0, outside"},
      {"slide @seek 60 2 cancel", "down, value 30, value 60, cancel"},
  };
  for (const auto& c : cases) {
    log.clear();
    int failures = 0;
    std::string out = run(std::string(c.command) + "\n", &failures);
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(log.joined(), c.events) << c.command;
  }
  // A slider that is not continuous reports its value once, at the end.
  slider->continuous = false;
  log.clear();
  // From 60 to 90 in three steps; not continuous, the slider sends its value only once, as 90,
  // before the touch-up.
  run("slide @seek 90 3\n");
  EXPECT_EQ(log.joined(), "down, value 90, inside");
  EXPECT_EQ(slider->value(), 90);
}

TEST_F(OrientationAndFingersTest, StrokesAndDragsReachTheViewUnderTheFinger) {
  auto screen = std::make_shared<ui::ViewController>();
  auto window = show(screen);
  auto page = std::make_shared<TouchLog>(ui::Rect{40, 100, 200, 200}, log);
  page->name = "page";
  screen->view()->addSubview(page);

  // The finger is reported every point of the way, as over the glass, so
  // that a pen smoothing its samples ends the stroke where it was drawn:
  // down at the first point, through the others, lifted at the last.
  run("draw @page 10,10 50,60 90,20\n");
  // At least began, a move and ended, so the indexing below stays in range.
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines.front(), "began (10, 10)");
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "moved (50, 60)"), log.lines.end()) << log.joined();
  // The last move reaches the final point and the lift happens there, so nothing after the stroke
  // moves it.
  EXPECT_EQ(log.lines[log.lines.size() - 2], "moved (90, 20)");
  EXPECT_EQ(log.lines.back(), "ended (90, 20)");
  // Consecutive reports lie at most 1 point apart, up to a small floating-point tolerance, so the
  // gaps between the given points are filled in.
  for (size_t i = 1; i < page->points.size(); ++i) {
    const ui::Point a = page->points[i - 1], b = page->points[i];
    EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 1.0 + 1e-9) << log.lines[i];
  }
  log.clear();
  run("draw @page 5,5 5,6 cancel\n");
  // With "cancel" the finger is cancelled at the last point instead of lifted.
  EXPECT_EQ(log.joined(), "began (5, 5), moved (5, 6), cancelled (5, 6)");

  // The volume gesture: each move up is a step, and the system's indicator
  // shows the volume for a second.
  log.clear();
  media::OutputVolume::shared().setVolume(0.5);
  // Two seconds let the indicator from this setVolume go away, so only the drag's indicator is
  // checked below.
  loop().runFor(2.0);
  std::string out = run("drag @page 0,-40 4\n");
  // Six lines: began, four moves up and ended.
  EXPECT_EQ(log.lines.size(), 6u) << log.joined();
  EXPECT_NEAR(media::OutputVolume::shared().volume(), 0.59, 1e-9);
  EXPECT_NE(out.find("volume 59%"), std::string::npos) << out;
  // After another second the indicator has left what describe() prints.
  loop().runFor(1.0);
  EXPECT_EQ(ui::Automation().describe().find("volume"), std::string::npos);
}

TEST_F(OrientationAndFingersTest, BadFingerCommandsSayWhy) {
  auto screen = std::make_shared<ui::ViewController>();
  auto window = show(screen);
  struct Case {
    const char* command;
    const char* error;
  };
  // Each bad command counts one failure and prints "! " and its reason. "1;1" is rejected as a
  // point even though "@nothing" matches nothing, so the point is checked before the target; in
  // "drag @nothing 5", "5" is no DX,DY, so the usage is printed.
  const Case cases[] = {
      {"slide 10", "no slider on screen"},
      {"draw @nothing 1,1", "nothing on screen matches \"@nothing\""},
      {"draw @nothing 1;1", "\"1;1\" is not a point X,Y"},
      {"drag @nothing 5", "drag TARGET DX,DY [STEPS]"},
      {"rotate sideways", "rotate portrait, landscape (landscape-left) or landscape-right"},
  };
  for (const auto& c : cases) {
    int failures = 0;
    std::string out = run(std::string(c.command) + "\n", &failures);
    EXPECT_EQ(failures, 1) << c.command;
    EXPECT_NE(out.find(std::string("! ") + c.error), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace uitest
