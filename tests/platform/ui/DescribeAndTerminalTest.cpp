// The screen description of a demo screen set, and the terminal driving it.
#include <gmock/gmock.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <functional>
#include <future>
#include <regex>
#include <sstream>

#include "SampleServer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/RequestQueue.h"
#include "platform/ui/AddressBook.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Terminal.h"
#include "platform/ui/Timer.h"
#include "platform/ui/TouchRefusal.h"
#include "platform/ui/WebView.h"
#include "tests/platform/ui/DemoScreens.h"
#include "tests/support/HeldAnswer.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class DescribeAndTerminalTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerDemoStoryboard();
    root = ui::Storyboard::named("Demo")->instantiateInitial();
    window = show(root);
  }
  // Puts `screen` up as the window's root and runs `lines` on it as a
  // script that goes on past a failed line: how many failed; what was
  // printed goes to `out`.
  int runOn(std::shared_ptr<ui::ViewController> screen, const std::string& lines, std::ostringstream& out) {
    root = std::move(screen);
    window->setRootViewController(root);
    ui::Terminal terminal(out);
    terminal.keepGoing = true;
    std::istringstream script(lines);
    return terminal.runScript(script);
  }
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::Window> window;
};

TEST_F(DescribeAndTerminalTest, DescribesFieldsMaskingSecureTextAndTheList) {
  ui::Automation ui;
  ASSERT_TRUE(ui.type(ui.findByName("userName"), "zhang")) << ui.lastError();
  ASSERT_TRUE(ui.type(ui.findByName("password"), "secret")) << ui.lastError();
  EXPECT_EQ(ui.describe(),
            "nav \"Sign in\"\n"
            "label \"Name\"\n"
            "field @userName \"zhang\"\n"
            "field @password \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 (focused)\n"
            "button \"Sign in\"\n");
  ASSERT_TRUE(ui.tap("Sign in"));
  ui.settle();
  EXPECT_EQ(ui.describe(),
            "nav \"List\"  [< Sign in]  [right \"Clear\"]\n"
            "table @list (5 rows)\n"
            "  section \"Fruit\"\n"
            "  row 0.0: label \"Apple\"\n"
            "  row 0.1: label \"Banana\"\n"
            "  row 0.2: label \"Cherry\"\n"
            "  section \"More\"\n"
            "  row 1.0: label \"Dates\"\n"
            "  row 1.1: label \"Elder\"\n");
  EXPECT_FALSE(ui::Keyboard::shared().isVisible()) << "leaving the form took the focus away";
}

// A slider reads as far as a person can tell its value on the track (a
// step no finer than one point of it): a value the clock moved by a hair
// between two runs reads the same in both.
TEST_F(UiTest, ASliderReadsItsValueToWhatItsTrackShows) {
  auto screen = std::make_shared<ui::ViewController>();
  auto slider = std::make_shared<ui::Slider>(ui::Rect{20, 100, 200, 30});
  slider->name = "seekBar";
  screen->view()->addSubview(slider);
  auto window = show(screen);
  const struct {
    double maximum, width, value;
    const char* shown;
  } cases[] = {
      {1, 200, 0.002338, "slider @seekBar 0 (0..1)"},        {1, 200, 0.002802, "slider @seekBar 0 (0..1)"},
      {1, 200, 0.4567, "slider @seekBar 0.46 (0..1)"},       {150, 185, 5.00011, "slider @seekBar 5 (0..150)"},
      {150, 185, 5.00015, "slider @seekBar 5 (0..150)"},     {600, 280, 90.4, "slider @seekBar 90 (0..600)"},
      {10, 100, 7.31, "slider @seekBar 7.3 (0..10)"},        {1, 200, 1, "slider @seekBar 1 (0..1)"},
  };
  for (const auto& c : cases) {
    slider->maximumValue = c.maximum;
    slider->setFrame({20, 100, c.width, 30});
    slider->setValue(c.value);
    EXPECT_EQ(ui::Automation().describe(), std::string(c.shown) + "\n") << c.value;
  }
}

TEST_F(DescribeAndTerminalTest, TerminalScriptDrivesTheScreens) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script(
      "tap Sign in\n"
      "type @password hunter2\n"
      "tap Sign in\n"
      "tap Banana\n"
      "tap Clear\n"
      "alert 1\n"
      "back\n"
      "frobnicate the list\n"
      "quit\n"
      "screen\n");
  int failures = terminal.runScript(script);
  std::string text = out.str();
  EXPECT_EQ(failures, 1) << text;
  EXPECT_NE(text.find("label \"Password missing\""), std::string::npos) << text;
  EXPECT_NE(text.find("row 0.1: label \"Banana\" (selected)"), std::string::npos) << text;
  EXPECT_NE(text.find("alert #7 \"Clear\": Remove every row?\n  [0] Cancel  [1] Remove"), std::string::npos) << text;
  EXPECT_NE(text.find("table @list (0 rows)"), std::string::npos) << text;
  EXPECT_NE(text.find("! unknown command \"frobnicate\""), std::string::npos) << text;
  EXPECT_EQ(text.find("> screen"), std::string::npos) << "nothing runs after quit";
  // Back on the form after "back".
  auto last = text.rfind("--- screen ---");
  EXPECT_NE(text.find("nav \"Sign in\"", last), std::string::npos) << text;
}

// A row the screen numbers is a target for any finger, as for a tap: a
// swipe to the left over it deletes that row (a list's number, where no
// text reads so). Over a row its list deletes no row of, a warning says
// the row stays.
TEST_F(DescribeAndTerminalTest, AListsRowIsATargetByItsNumberForAnyFinger) {
  auto list = std::dynamic_pointer_cast<DemoListScreen>(ui::Storyboard::named("Demo")->instantiate("List"));
  ASSERT_NE(list, nullptr);
  std::ostringstream out;
  EXPECT_EQ(runOn(list, "swipe left row 0.2\nswipe left row 0.7\nswipe left row 1.0\n", out), 1) << out.str();
  EXPECT_EQ(list->events, std::vector<std::string>{"delete Cherry"}) << out.str();
  EXPECT_NE(out.str().find("> swipe left row 0.7\n! nothing on screen matches \"row 0.7\""), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("> swipe left row 1.0\nwarning: this list deletes no row on a swipe: the row stays"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("warning:"), out.str().rfind("warning:")) << "a row deleted is no warning\n" << out.str();
}

// A row under a spinner takes no swipe: its delete is refused as covered,
// as a tap on it is.
TEST_F(DescribeAndTerminalTest, ARowUnderASpinnerIsNotDeletedBySwipe) {
  auto list = std::dynamic_pointer_cast<DemoListScreen>(ui::Storyboard::named("Demo")->instantiate("List"));
  ASSERT_NE(list, nullptr);
  root = list;
  window->setRootViewController(root);
  auto spinner = ui::StatusOverlayView::showAddedTo(window.get(), false);
  spinner->labelText = "加载中,请稍后...";
  std::ostringstream out;
  EXPECT_EQ(runOn(list, "now swipe left Cherry\nnow swipe left row 0.2\n", out), 2) << out.str();
  EXPECT_NE(out.str().find("is covered by overlay"), std::string::npos) << out.str();
  EXPECT_TRUE(list->events.empty()) << out.str();
  spinner->hide(false);
}

// A list whose screen refuses, by its own state, to act on the row of
// Banana (its action still waiting for an answer): it notes why, and the
// finger that asked fails with that reason, whichever finger it was.
class RefusingListScreen : public DemoListScreen {
 public:
  static constexpr const char* kWhy = "not sent: Banana is still waiting for its answer";
  void commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle style, const ui::IndexPath& ip) override {
    if (refused(ip)) return;
    DemoListScreen::commitEditingStyle(t, style, ip);
  }
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
    if (refused(ip)) return;
    DemoListScreen::didSelectRowAtIndexPath(t, ip);
  }

 private:
  bool refused(const ui::IndexPath& ip) {
    if (sections[static_cast<size_t>(ip.section)][static_cast<size_t>(ip.row)] != "Banana") return false;
    ui::noteTouchRefused(kWhy);
    return true;
  }
};

TEST_F(DescribeAndTerminalTest, AFingerWhoseActionItsScreenRefusesFailsWithTheScreensReason) {
  auto list = std::make_shared<RefusingListScreen>();
  std::ostringstream out;
  EXPECT_EQ(runOn(list, "swipe left Banana\ntap Banana\nswipe left Cherry\ntap Apple\n", out), 2) << out.str();
  // Each refused line says why, after the screen it left (when it changed).
  const std::string text = out.str();
  for (const char* line : {"swipe left Banana", "tap Banana"}) {
    const size_t at = text.find("> " + std::string(line) + "\n");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string block = text.substr(at, text.find("\n> ", at + 1) + 1 - at);
    EXPECT_NE(block.find("\n! " + std::string(RefusingListScreen::kWhy) + "\n"), std::string::npos) << block;
  }
  EXPECT_EQ(list->events, (std::vector<std::string>{"delete Cherry", "select 0.0"})) << out.str();
  EXPECT_EQ(ui::takeTouchRefusal(), "") << "the reason was taken by the finger it belongs to";
}

TEST_F(UiTest, PipedLinesRunOneAfterAnotherAsAScriptDoes) {
  // All the lines are there at once; each waits for the one before it, a
  // "wait" included.
  auto screen = std::make_shared<ui::ViewController>();
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 100, 300, 20});
  label->setText("idle");
  auto go = std::make_shared<ui::Button>(ui::Rect{10, 200, 100, 40});
  go->setTitle("Go", ui::StateNormal);
  go->addTarget(ui::TouchUpInside, [label](ui::Control&) {
    base::RunLoop::main().postAfter(0.5, [label] { label->setText("done"); });
  });
  screen->view()->addSubview(label);
  screen->view()->addSubview(go);
  auto window = show(screen);
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream piped("tap Go\nwait 1\nscreen\nquit\n");
  terminal.runInteractive(piped);
  std::string text = out.str();
  // What "screen" printed: up to the next command.
  auto shown = text.find("> screen\n");
  ASSERT_NE(shown, std::string::npos) << text;
  std::string printed = text.substr(shown, text.find("> ", shown + 1) - shown);
  EXPECT_NE(printed.find("label \"done\""), std::string::npos) << text;
}

// A session left alone looks at the screen again only once the loop ran
// something: an idle prompt costs nothing, however much the screen holds (a
// password field's dots are as many as its text is long), and a change that
// comes is still printed.
TEST_F(UiTest, AnIdleSessionLooksAtTheScreenOnlyWhenSomethingRan) {
  struct Counted : ui::View {
    using ui::View::View;
    mutable int looks = 0;
    void describe(ui::DescribeContext& context) const override {
      ++looks;
      context.line("counted");
    }
  };
  auto screen = std::make_shared<ui::ViewController>();
  auto counted = std::make_shared<Counted>(ui::Rect{10, 100, 100, 20});
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 200, 300, 20});
  label->setText("idle");
  screen->view()->addSubview(counted);
  screen->view()->addSubview(label);
  auto window = show(screen);
  // A pipe that stays open while nothing is typed.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  __gnu_cxx::stdio_filebuf<char> typed(fds[0], std::ios::in);
  std::istream in(&typed);
  std::ostringstream out;
  ui::Terminal terminal(out);
  const double start = loop().now();
  int looksAt5 = 0, looksAt60 = 0;
  loop().postAt(start + 5, [&] { looksAt5 = counted->looks; });
  loop().postAt(start + 60, [&] {
    looksAt60 = counted->looks;
    label->setText("changed");
  });
  loop().postAt(start + 61, [&] { ::close(fds[1]); });
  terminal.runInteractive(in);
  // Some 550 ticks in between: one look, after the step at 5 s.
  EXPECT_LE(looksAt60 - looksAt5, 1);
  EXPECT_NE(out.str().find("label \"changed\""), std::string::npos) << out.str();
}

TEST_F(DescribeAndTerminalTest, DescribesOnlyWhatIsInSightAndSaysWhenItIsTheSplash) {
  auto list = ui::Storyboard::named("Demo")->instantiate("List");
  root = list;
  window->setRootViewController(list);
  loop().drain();
  auto* rootView = list->view().get();
  struct Case {
    const char* text;
    ui::Rect frame;
    bool seen;
  };
  const Case cases[] = {
      {"in the window", {20, 300, 200, 20}, true},
      {"parked below the window", {20, 600, 200, 20}, false},
      {"left of the window", {-300, 300, 200, 20}, false},
      {"partly in the window", {-100, 320, 200, 20}, true},
  };
  for (const auto& c : cases) {
    auto label = std::make_shared<ui::Label>(c.frame);
    label->setText(c.text);
    rootView->addSubview(label);
  }
  // A clipping box hides what lies outside it.
  auto box = std::make_shared<ui::View>(ui::Rect{0, 400, 100, 50});
  box->clipsToBounds = true;
  auto clipped = std::make_shared<ui::Label>(ui::Rect{150, 0, 100, 20});
  clipped->setText("clipped away");
  box->addSubview(clipped);
  rootView->addSubview(box);

  std::string text = ui::Automation().describe();
  for (const auto& c : cases) {
    EXPECT_EQ(text.find(c.text) != std::string::npos, c.seen) << c.text << "\n" << text;
  }
  EXPECT_EQ(text.find("clipped away"), std::string::npos) << text;

  list->launchScreen = true;
  EXPECT_EQ(ui::Automation().describe(), "splash: the application is starting\n");
}

// Rows whose text sits low in the row: the edge of a row may be in sight
// while its text is not.
class LowTextRows : public ui::TableViewDataSource {
 public:
  explicit LowTextRows(int64_t rows) : rows_(rows) {}
  int64_t numberOfRowsInSection(ui::TableView&, int64_t) override { return rows_; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
    auto cell = std::make_shared<ui::TableViewCell>();
    auto text = std::make_shared<ui::Label>(ui::Rect{15, 30, 200, 14});
    text->setText("第" + std::to_string(ip.row) + "行");
    cell->contentView().addSubview(text);
    return cell;
  }

 private:
  int64_t rows_;
};

// A list says what a person can read of it: the edge of a row whose text
// is out of sight is left out (and the list says there is more), "more
// above" only when a row above is not listed; page dots without pages read
// as nothing.
TEST_F(DescribeAndTerminalTest, ListsAndPageDotsReadAsFarAsTheyCanBeRead) {
  auto screen = std::make_shared<ui::ViewController>();
  window->setRootViewController(screen);
  loop().drain();
  LowTextRows five(5), three(3);
  // 68 points of this one in the window: row 0 whole, row 1's edge only.
  auto cut = std::make_shared<ui::TableView>(ui::Rect{0, 500, 320, 200});
  cut->name = "cut";
  cut->dataSource = &five;
  screen->view()->addSubview(cut);
  // Every row in sight, the first one's top edge scrolled away.
  auto scrolled = std::make_shared<ui::TableView>(ui::Rect{0, 100, 320, 300});
  scrolled->name = "scrolled";
  scrolled->dataSource = &three;
  screen->view()->addSubview(scrolled);
  scrolled->layoutIfNeeded();
  scrolled->setContentOffset({0, 10}, false);
  auto dots = std::make_shared<ui::PageControl>(ui::Rect{100, 420, 120, 20});
  dots->name = "pageControl";
  screen->view()->addSubview(dots);

  std::string text = ui::Automation().describe();
  EXPECT_NE(text.find("table @cut (5 rows)\n  row 0.0: label \"第0行\"\n  (more below)\ntable @scrolled"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("table @scrolled (3 rows)\n  row 0.0: label \"第0行\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("(more above)"), std::string::npos) << text;
  EXPECT_EQ(text.find("pages"), std::string::npos) << text;

  dots->numberOfPages = 3;
  scrolled->setContentOffset({0, 50}, false);
  text = ui::Automation().describe();
  EXPECT_NE(text.find("pages @pageControl 1/3"), std::string::npos) << text;
  EXPECT_NE(text.find("table @scrolled (3 rows)\n  (more above)\n  row 0.1:"), std::string::npos)
      << "row 0's text is out of sight\n" << text;
  cut->dataSource = nullptr;
  scrolled->dataSource = nullptr;
}

// A splash that gives way to the demo's sign-in form after 1 s.
class Splash : public ui::ViewController {
 public:
  explicit Splash(std::shared_ptr<ui::Window> window) : window_(std::move(window)) { launchScreen = true; }
  void viewDidAppear(bool) override {
    std::weak_ptr<ui::Window> weak = window_;
    timer_ = ui::Timer::scheduled(1.0, false, [weak](ui::Timer&) {
      if (auto w = weak.lock()) w->setRootViewController(ui::Storyboard::named("Demo")->instantiateInitial());
    });
  }

 private:
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::Timer> timer_;
};

TEST_F(DescribeAndTerminalTest, TerminalCommandsWaitForTheScreenToSettle) {
  window->setRootViewController(std::make_shared<Splash>(window));
  loop().drain();
  std::ostringstream out;
  ui::Terminal terminal(out);
  // Lines given before the form shows: each waits for the splash to go and
  // for the push before it to end.
  std::istringstream script(
      "type @password hunter2\n"
      "tap Sign in\n"
      "tap Banana\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_EQ(out.str().rfind("--- screen ---\nsplash: the application is starting\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("row 0.1: label \"Banana\" (selected)"), std::string::npos) << out.str();
}

TEST_F(DescribeAndTerminalTest, TerminalMasksWhatIsTypedIntoAPasswordField) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script(
      "type @userName zhang\n"
      "type @password hunter2\n"
      "type more2\n"
      "now type @password now3\n");
  terminal.runScript(script);
  EXPECT_NE(out.str().find("> type @userName zhang\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("> type @password ********\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("> type ********\n"), std::string::npos) << "the focus is still on the password\n" << out.str();
  EXPECT_NE(out.str().find("> now type @password ********\n"), std::string::npos) << out.str();
  for (const char* typed : {"hunter2", "more2", "now3"}) EXPECT_EQ(out.str().find(typed), std::string::npos) << out.str();
}

TEST_F(DescribeAndTerminalTest, TerminalCorrectsFieldsAndClosesNothingWithAMessage) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.keepGoing = true;
  std::istringstream script(
      "type @userName zhangwei\n"
      "backspace 3\n"
      "type @userName li na\n"
      "clear @userName\n"
      "type lina\n"
      "close\n"
      "backspace x\n");
  EXPECT_EQ(terminal.runScript(script), 2) << out.str();
  EXPECT_NE(out.str().find("field @userName \"zhang\" (focused)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("field @userName \"zhangli na\" (focused)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("field @userName \"lina\" (focused)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("> close\n! nothing to close: no pop-up or popover is open"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("! backspace how many characters?"), std::string::npos) << out.str();
}

TEST_F(DescribeAndTerminalTest, CtrlCEndsAScriptOrAPipeWhole) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "script");
    std::ostringstream out;
    ui::Terminal terminal(out);
    // Ctrl-C 2 s into the wait (counted from the line, which a pipe's
    // reader hands over when it comes to it).
    std::shared_ptr<ui::Timer> ctrlC;
    double start = 0;
    terminal.addCommand({"ctrl-c-soon", "", "", [&](ui::Terminal& t, const ui::Terminal::Words&, std::string&) {
                           start = loop().now();
                           ctrlC = ui::Timer::scheduled(2.0, false, [&t](ui::Timer&) { t.interrupt(); });
                           return true;
                         }});
    std::istringstream lines("ctrl-c-soon\nwait 60\ntype @userName more\nscreen\n");
    EXPECT_EQ(piped ? terminal.runInteractive(lines) : terminal.runScript(lines), 0) << out.str();
    EXPECT_LT(loop().now() - start, 5.0);
    EXPECT_TRUE(terminal.interrupted()) << out.str();
    EXPECT_NE(out.str().find("(wait ended after 2.0 s)\n(Ctrl-C: the lines after this one do not run)\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("> type"), std::string::npos) << "nothing after the wait runs\n" << out.str();
  }
}

TEST_F(DescribeAndTerminalTest, AScriptOrAPipeStopsAtItsFirstFailedLineUnlessToldToGoOn) {
  // The failure is on the third line (a comment counts as a line).
  const std::string lines =
      "type @userName zhang\n"
      "# the next command is a mistake\n"
      "tap \"Sign up\"\n"
      "type @userName wei\n";
  for (const bool piped : {false, true}) {
    for (const bool keepGoing : {false, true}) {
      SCOPED_TRACE(std::string(piped ? "pipe" : "script") + (keepGoing ? ", keep going" : ""));
      std::ostringstream out;
      ui::Terminal terminal(out);
      terminal.keepGoing = keepGoing;
      std::istringstream in(lines);
      EXPECT_EQ(piped ? terminal.runInteractive(in) : terminal.runScript(in), 1) << out.str();
      const std::string field = ui::Automation().describe();
      if (keepGoing) {
        EXPECT_NE(field.find("field @userName \"zhangwei\""), std::string::npos) << field;
        EXPECT_FALSE(terminal.stoppedAt());
      } else {
        EXPECT_NE(field.find("field @userName \"zhang\""), std::string::npos) << field;
        ASSERT_TRUE(terminal.stoppedAt()) << out.str();
        EXPECT_EQ(terminal.stoppedAt()->number, 3u);
        EXPECT_EQ(terminal.stoppedAt()->line, "tap \"Sign up\"");
        EXPECT_EQ(terminal.stoppedAt()->reason, "nothing on screen matches \"Sign up\"");
        EXPECT_NE(out.str().find("(stopped at line 3, the first that failed;"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("> type @userName wei"), std::string::npos) << out.str();
      }
      ASSERT_TRUE(ui::Automation().clear(ui::Automation().findByName("userName")));
    }
  }
}

TEST_F(DescribeAndTerminalTest, TypedTextGoesInAsItStands) {
  struct Case {
    const char* line;
    const char* field;  // what the name field holds after it
    bool returned;      // return was pressed (the focus moved on to the password)
  };
  const Case cases[] = {
      {R"(type @userName say "hi" to \"them\")", R"(say "hi" to \"them\")", false},
      {"type @userName   two  spaces", "two  spaces", false},
      {R"(type @userName a\nb\)", R"(a\nb\)", false},
      {R"(type @userName done\n)", "done", true},
      {"type @userName \"quoted\"\r", "\"quoted\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ui::Automation ui;
    ASSERT_TRUE(ui.clear(ui.findByName("userName")));
    std::ostringstream out;
    ui::Terminal terminal(out);
    std::istringstream script(c.line);
    EXPECT_EQ(terminal.runScript(script), 0) << out.str();
    auto* field = dynamic_cast<ui::TextField*>(ui.findByName("userName"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), c.field);
    EXPECT_EQ(ui.focusedInput() == dynamic_cast<ui::TextInput*>(ui.findByName("password")), c.returned);
  }
  // A text that ends in a backslash-n itself: the n typed on a line of its own.
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("clear @userName\ntype @userName C:\\dir\\\ntype n\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_EQ(dynamic_cast<ui::TextField*>(ui::Automation().findByName("userName"))->text(), "C:\\dir\\n");
}

TEST_F(DescribeAndTerminalTest, AWaitPrintsMovingFiguresNowAndThenAndNewThingsAtOnce) {
  // A position moving every 0.1 s past 100 s, as a playing lesson's does,
  // written as a seek bar's value is (99.9, 100, 100.1: a whole second has
  // no decimal part); at 14 s a message appears.
  auto clock = std::make_shared<ui::Label>(ui::Rect{20, 300, 200, 20});
  root->view()->addSubview(clock);
  int ticks = 0;
  auto position = [&ticks] {
    char text[32];
    std::snprintf(text, sizeof text, "pos %g", 95 + ticks / 10.0);
    return std::string(text);
  };
  auto tick = ui::Timer::scheduled(0.1, true, [&](ui::Timer&) {
    ++ticks;
    clock->setText(position());
  });
  auto message = std::make_shared<ui::Label>(ui::Rect{20, 330, 200, 20});
  auto show = ui::Timer::scheduled(14.0, false, [&](ui::Timer&) {
    message->setText("saved");
    root->view()->addSubview(message);
  });
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("wait 30\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  tick->invalidate();
  const std::string text = out.str();
  size_t screens = 0;
  for (size_t at = text.find("--- screen ---"); at != std::string::npos; at = text.find("--- screen ---", at + 1)) ++screens;
  // The first screen, the moving figure about every 10 s, the message at
  // once, and the end of the wait.
  EXPECT_GE(screens, 4u) << text;
  EXPECT_LE(screens, 7u) << text;
  std::smatch first;
  ASSERT_TRUE(std::regex_search(text, first, std::regex("label \"pos ([0-9.]+)\"\nlabel \"saved\""))) << text;
  EXPECT_LE(std::stod(first[1]), 109.2) << "the message shows at once\n" << text;
  EXPECT_NE(text.substr(text.rfind("--- screen ---")).find("label \"" + position() + "\""), std::string::npos)
      << "the wait ends on the current figure\n" << text;
}

TEST_F(DescribeAndTerminalTest, TabCompletesCommandsAndWhatIsOnScreen) {
  ui::Terminal terminal(std::cout);
  EXPECT_EQ(terminal.completions("", "ba"), (std::vector<std::string>{"backspace", "back", "background"}));
  EXPECT_EQ(terminal.completions("now ", "ba"), (std::vector<std::string>{"backspace", "back", "background"}));
  EXPECT_THAT(terminal.completions("type ", "@"),
              ::testing::AllOf(::testing::IsSupersetOf({"@userName", "@password"}),
                               ::testing::Each(::testing::StartsWith("@"))));
  EXPECT_EQ(terminal.completions("tap ", "Si"), (std::vector<std::string>{"Sign in"}));
  EXPECT_EQ(terminal.completions("now tap ", "Si"), (std::vector<std::string>{"Sign in"}));
  EXPECT_EQ(terminal.completions("network ", "c"), (std::vector<std::string>{"cellular"}));
}

class LinkLog : public ui::WebViewDelegate {
 public:
  std::vector<std::string> clicked;
  bool shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& r, ui::WebViewNavigationType t) override {
    if (t == ui::WebViewNavigationType::LinkClicked) clicked.push_back(r.url);
    return t != ui::WebViewNavigationType::LinkClicked;  // stay on the page
  }
};

TEST_F(DescribeAndTerminalTest, TerminalFollowsLinksOfAWebPage) {
  auto page = std::make_shared<ui::ViewController>();
  window->setRootViewController(page);
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 20, 320, 548});
  LinkLog links;
  web->delegate = &links;
  page->view()->addSubview(web);
  web->loadHTMLString(
      "<html><head><title>News</title></head><body>"
      "<a href=\"a.html\">Exam  <b>notice</b></a> <a href=\"/b.html\">Class notice</a>"
      "<p><a href=\"http://other.example/c\">Other &amp; more</a></body></html>",
      "http://127.0.0.1:9/portal/list.html");
  loop().drain();
  EXPECT_NE(ui::Automation().describe().find("link 0 \"Exam notice\" <http://127.0.0.1:9/portal/a.html>\n"),
            std::string::npos)
      << ui::Automation().describe();

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script(
      "link 1\n"
      "link \"Other & more\"\n"
      "link notice\n"
      "link 7\n");
  EXPECT_EQ(terminal.runScript(script), 1) << out.str();
  EXPECT_EQ(links.clicked, (std::vector<std::string>{"http://127.0.0.1:9/b.html", "http://other.example/c",
                                                     "http://127.0.0.1:9/portal/a.html"}));
  EXPECT_NE(out.str().find("warning: \"notice\" matches 2 links: link 0 \"Exam notice\" (taken); link 1"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("! the page has links 0 to 2"), std::string::npos) << out.str();
  // A load that fails leaves the page on show: the description names its
  // address, and the one that did not load beside it.
  web->loadRequest(ui::URLRequest("file:///nonexistent/orvane/page.html"));
  loop().drain();
  EXPECT_NE(ui::Automation().describe().find("web <http://127.0.0.1:9/portal/list.html> \"News\" (did not load "
                                             "<file:///nonexistent/orvane/page.html>)\n"),
            std::string::npos)
      << ui::Automation().describe();
  EXPECT_EQ(web->shownURL(), "http://127.0.0.1:9/portal/list.html");

  // A link tapped as a button would be: the message names the command.
  ui::Terminal again(out);
  std::istringstream tapped("tap Class notice\n");
  EXPECT_EQ(again.runScript(tapped), 1) << out.str();
  EXPECT_NE(out.str().find("! nothing on screen matches \"Class notice\": it is a link of the web page (link 1)"),
            std::string::npos)
      << out.str();
}

// A page shown a short step after the tap, by a step its screen owns and
// cancels when it goes (a player's menu opening the package's page): the
// command settles until the page has loaded.
TEST_F(DescribeAndTerminalTest, ACommandThatOpensAPageAStepLaterSettlesUntilItHasLoaded) {
  auto page = std::make_shared<ui::ViewController>();
  window->setRootViewController(page);
  const std::string path = app().home() + "/intro.html";
  ASSERT_TRUE(base::files::writeFileAtomically(path, "<html><body><p>课程简介</p></body></html>"));
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 20, 320, 400});
  web->name = "webView";
  web->setHidden(true);
  page->view()->addSubview(web);
  base::ScheduledTasks later;
  auto intro = std::make_shared<ui::Button>(ui::Rect{20, 480, 120, 40});
  intro->setTitle("课程介绍");
  intro->addTarget(ui::TouchUpInside, [&later, web, path](ui::Control&) {
    web->setHidden(false);
    later.after(0.2, [web, path] { web->loadRequest(ui::URLRequest(base::files::fileAddressOf(path))); });
  });
  page->view()->addSubview(intro);

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("tap 课程介绍\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_NE(out.str().find("> tap 课程介绍\n--- screen ---\nweb @webView <file://"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("  text \"课程简介\"\n"), std::string::npos) << out.str();
}

TEST_F(DescribeAndTerminalTest, ATitlePaddedWithLineBreaksReadsAsItIsSeen) {
  auto page = std::make_shared<ui::ViewController>();
  window->setRootViewController(page);
  auto padded = std::make_shared<ui::Label>(ui::Rect{0, 40, 320, 80});
  padded->setText("Budgets\n\n\n");
  auto longer = std::make_shared<ui::Label>(ui::Rect{0, 140, 320, 20});
  longer->setText("Budgets of the year");
  page->view()->addSubview(padded);
  page->view()->addSubview(longer);
  loop().drain();
  ui::Automation ui;
  EXPECT_EQ(ui.describe(), "label \"Budgets\"\nlabel \"Budgets of the year\"\n");
  // The text seen is the text matched whole, and Tab offers it.
  EXPECT_EQ(ui.findAll("Budgets"), (std::vector<ui::View*>{padded.get()}));
  EXPECT_THAT(ui.targetWords(), ::testing::Contains("Budgets"));
}

TEST_F(DescribeAndTerminalTest, AWebPageShowsTheTextAPersonReads) {
  auto page = std::make_shared<ui::ViewController>();
  window->setRootViewController(page);
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 20, 320, 548});
  page->view()->addSubview(web);
  std::string many;
  for (int i = 1; i <= 30; ++i) many += "<li>item " + std::to_string(i) + "</li>";
  web->loadHTMLString(
      "<html><head><title>Help</title><style>p { color: red }</style></head><body>"
      "<script>var hidden = 1;</script>"
      "<h1>Signing  in</h1><p>Type your <b>name</b>\n and password.<br>Then tap &lt;登录&gt;.</p>"
      "<div>Loose text<table><tr><td>cell a</td><td>cell b</td></tr></table></div><p> </p>"
      "<ol>" + many + "</ol></body></html>",
      "http://127.0.0.1:9/help.html");
  loop().drain();
  EXPECT_EQ(web->lines().size(), 36u);
  const std::string screen = ui::Automation().describe();
  EXPECT_NE(screen.find("web <http://127.0.0.1:9/help.html> \"Help\"\n"
                        "  text \"Signing in\"\n"
                        "  text \"Type your name and password.\"\n"
                        "  text \"Then tap <登录>.\"\n"
                        "  text \"Loose text\"\n"
                        "  text \"cell a\"\n"
                        "  text \"cell b\"\n"
                        "  text \"item 1\"\n"),
            std::string::npos)
      << screen;
  // As far as a screen shows: the rest is counted, not printed.
  EXPECT_NE(screen.find("  text \"item 14\"\n  (16 more lines)\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("item 15"), std::string::npos) << screen;
  for (const char* hidden : {"color", "hidden", "text \"Help\""}) EXPECT_EQ(screen.find(hidden), std::string::npos) << hidden;
}

TEST_F(UiTest, ABarSlidOffTheScreenIsNeitherShownNorTapped) {
  // A bar at the top slides up out of the window, as a player's bars do
  // when they hide; a button with a sliver still inside counts as on screen.
  auto screen = std::make_shared<ui::ViewController>();
  auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 40});
  auto back = std::make_shared<ui::Button>(ui::Rect{5, 5, 30, 30});
  back->setTitle("Back", ui::StateNormal);
  int taps = 0;
  back->addTarget(ui::TouchUpInside, [&taps](ui::Control&) { ++taps; });
  bar->addSubview(back);
  screen->view()->addSubview(bar);
  auto window = show(screen);
  ui::Automation ui;
  struct Case {
    double y;
    bool seen;
  };
  for (const Case& c : {Case{-40, false}, Case{-30, true}, Case{0, true}, Case{600, false}}) {
    SCOPED_TRACE(c.y);
    bar->setFrame({0, c.y, 320, 40});
    EXPECT_EQ(ui.describe().find("\"Back\"") != std::string::npos, c.seen) << ui.describe();
    EXPECT_EQ(ui.find("Back") != nullptr, c.seen);
  }
  bar->setFrame({0, 0, 320, 40});
  ASSERT_TRUE(ui.tap("Back")) << ui.lastError();
  EXPECT_EQ(taps, 1);
}

TEST_F(UiTest, ATapByTextReachesTheViewOnTop) {
  // A control titled "High", and over it a picker with a button of the same
  // title: the finger reaches the picker's.
  auto screen = std::make_shared<ui::ViewController>();
  auto under = std::make_shared<ui::Button>(ui::Rect{10, 10, 100, 40});
  under->setTitle("High", ui::StateNormal);
  auto picker = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
  auto over = std::make_shared<ui::Button>(ui::Rect{110, 200, 100, 40});
  over->setTitle("High", ui::StateNormal);
  picker->addSubview(over);
  screen->view()->addSubview(under);
  screen->view()->addSubview(picker);
  std::vector<std::string> tapped;
  under->addTarget(ui::TouchUpInside, [&tapped](ui::Control&) { tapped.push_back("under"); });
  over->addTarget(ui::TouchUpInside, [&tapped](ui::Control&) { tapped.push_back("over"); });
  auto window = show(screen);
  ui::Automation ui;
  ASSERT_TRUE(ui.tap("High")) << ui.lastError();
  picker->setHidden(true);
  ASSERT_TRUE(ui.tap("High")) << ui.lastError();
  EXPECT_EQ(tapped, (std::vector<std::string>{"over", "under"}));
}

TEST_F(DescribeAndTerminalTest, TerminalSaysWhatThePhoneDidOutsideTheApp) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  // A screen's action that calls, texts and asks for the address book.
  terminal.addCommand({"act", "act", "", [](ui::Terminal&, const ui::Terminal::Words&, std::string&) {
                         ui::Application::shared().openURL("tel://123");
                         ui::Application::shared().setCanOpenScheme("sms", false);
                         ui::Application::shared().openURL("sms://123");
                         ui::AddressBook::shared().requestAccess({});
                         ui::AddressBook::shared().requestAccess({});  // already answered: nobody is asked
                         return true;
                       }});
  std::istringstream script("contacts deny\nact\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("> act\n(the phone opens tel://123)\n(no application of the phone opens sms://123)\n"
                      "(the phone asked for access to the address book: denied; contacts allow|deny sets the answer)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("address book", text.find("> screen")), std::string::npos) << "each told once";
}

TEST_F(DescribeAndTerminalTest, ALineBeingTypedIsSecretFromThePasswordsFirstCharacter) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  const size_t none = std::string::npos;
  const struct {
    const char* line;
    size_t from;
  } cases[] = {
      {"type @password hunter2", 15}, {"type  @password   \"a b\"", 18}, {"type @password ", 15},
      {"type @passw", none},          {"type @userName zhang", none},     {"tap Sign in", none},
      {"", none},                     {"now type @password hunter2", 19}, {"now  type @password x", 20},
      {"now", none},
      // A target that finds no input may be a password field's; so may a
      // misspelt command's; with no input focused, nothing tells.
      {"type @pasword hunter2", 14},  {"type #1 hunter2", 8},            {"tpye @password hunter2", 15},
      {"tpye @pasword hunter2", 14},  {"tpye @userName zhang", none},    {"type hunter2", 5},
      {"frobnicate", none},           {"tpye hunter2", none},            {"type @", none},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal.secretFrom(c.line), c.from) << c.line;
  // A target the application names as an ordinary input is none.
  terminal.plainTargets = {"@msg"};
  EXPECT_EQ(terminal.secretFrom("type @msg hello"), none);
  // Into the field that has the focus, when that is the password.
  ui::Automation ui;
  ASSERT_TRUE(ui.focus(ui.findByName("password")));
  EXPECT_EQ(terminal.secretFrom("type hunter2"), 5u);
  EXPECT_EQ(terminal.secretFrom("type "), 5u);
  EXPECT_EQ(terminal.secretFrom("tpye hunter2"), 5u) << "a misspelt type into the password";
  // A paste's first line only: the line editor asks each line on its own.
  EXPECT_EQ(terminal.secretFrom("tap Sign in\ntype @password x"), none);
}

// A `type` line that may reach a password field keeps nothing of its text
// where the terminal shows it, its echo and the line naming the lines that
// failed: one whose target finds nothing, one with no input focused, one
// whose command is misspelt. Ordinary lines are shown as they are.
TEST_F(DescribeAndTerminalTest, ATypeLineThatMayReachAPasswordFieldKeepsNothingOfItsText) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.keepGoing = true;
  terminal.plainTargets = {"@msg"};
  std::istringstream script(
      "type hunter1\n"
      "type @pasword hunter2\n"
      "tpye @password hunter3\n"
      "type #1 hunter4\n"
      "tpye @userName zhang\n"
      "type @msg hello\n"
      "type @userName wei\n");
  EXPECT_EQ(terminal.runScript(script), 6) << out.str();
  const std::string text = out.str();
  for (const char* shown : {"> type ********\n! no input has the focus", "> type @pasword ********\n",
                            "> tpye @password ********\n", "> type #1 ********\n", "> tpye @userName zhang\n",
                            "> type @msg hello\n", "> type @userName wei\n",
                            "(6 lines failed: line 1 (type ********), line 2 (type @pasword ********), line 3 (tpye "
                            "@password ********), line 4 (type #1 ********), line 5 (tpye @userName zhang), line 6 "
                            "(type @msg hello))"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  for (const char* typed : {"hunter1", "hunter2", "hunter3", "hunter4"}) EXPECT_EQ(text.find(typed), std::string::npos) << text;
}

// A target named as a password field carries a secret on any screen: a
// line written for a screen that is not on show (here one without the
// field) is masked as it is typed, where it runs, and in the line naming
// the lines that failed.
TEST_F(DescribeAndTerminalTest, ALineTypingIntoANamedPasswordFieldIsMaskedOnAnyScreen) {
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.secretTargets = {"@pin"};
  terminal.keepGoing = true;
  EXPECT_EQ(terminal.secretFrom("type @pin 43"), 10u);
  EXPECT_EQ(terminal.secretFrom("now type @pin 43"), 14u);
  EXPECT_EQ(terminal.secretFrom("type @pi"), std::string::npos) << "a target still being typed";
  std::istringstream script("type @pin 4321\nnow type @pin 8765\n");
  EXPECT_EQ(terminal.runScript(script), 2) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("> type @pin ********\n! nothing on screen matches \"@pin\""), std::string::npos) << text;
  EXPECT_NE(text.find("(2 lines failed: line 1 (type @pin ********), line 2 (now type @pin ********))"),
            std::string::npos)
      << text;
  for (const char* typed : {"4321", "8765"}) EXPECT_EQ(text.find(typed), std::string::npos) << text;
}

TEST_F(DescribeAndTerminalTest, TerminalSplitsQuotedWords) {
  EXPECT_EQ(ui::Terminal::split(R"(tap "Sign in"  now)"), (std::vector<std::string>{"tap", "Sign in", "now"}));
  EXPECT_EQ(ui::Terminal::split(R"(type "say \"hi\"")"), (std::vector<std::string>{"type", "say \"hi\""}));
  EXPECT_TRUE(ui::Terminal::split("   ").empty());
}

// A "#" at a line's start or after a blank begins a comment on every line;
// one inside quotes, inside a word or beginning a tag target does not.
TEST_F(DescribeAndTerminalTest, ACommentEndsEveryCommandLine) {
  using Words = std::vector<std::string>;
  const struct {
    const char* line;
    Words words;
  } cases[] = {
      {"tap 移动学习                # the home page", {"tap", "移动学习"}},
      {"close # the launcher's notice pop-up", {"close"}},
      {"tap Sign in\t#go", {"tap", "Sign", "in"}},
      {R"(tap "第 # 期" # a text holding " #")", {"tap", "第 # 期"}},
      {"tap #3 # the third", {"tap", "#3"}},
      {"tap C# 入门", {"tap", "C#", "入门"}},
      {"# a whole line", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::Terminal::split(c.line), c.words) << c.line;
  // A typed text ends at its comment, and so do the blanks before it.
  EXPECT_EQ(ui::Terminal::textAfter("type @msg a  b   # the message", 2), "a  b");
  EXPECT_EQ(ui::Terminal::textAfter(R"(type @msg "a # b")", 2), R"("a # b")");
  EXPECT_EQ(ui::Terminal::textAfter("type @msg # only a comment", 2), "");

  std::ostringstream out;
  EXPECT_EQ(runOn(root,
                  "# the sign-in\n"
                  "type @userName zhang   # the name\n"
                  "type @userName \\#1 #2 # a tag-like word stays, \\# types a hash\n"
                  "tap Sign in  # signs in\n",
                  out),
            0)
      << out.str();
  EXPECT_NE(out.str().find("field @userName \"zhang#1 #2\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("label \"Password missing\""), std::string::npos) << out.str();
}

// Return pressed before the text of a `type` into a password field, and a
// password typed where a command goes: the line after such a `type` that
// failed for want of its text, and a line of one word that is no command,
// show nothing of themselves where the terminal quotes them.
TEST_F(DescribeAndTerminalTest, ALineThatMayBeAPasswordTypedWhereACommandGoesIsNotShown) {
  std::ostringstream out;
  EXPECT_EQ(runOn(root, "type @password\nhunter5 and more\nhunter6\ntype @userName\nscreen\n", out), 4) << out.str();
  const std::string text = out.str();
  for (const char* shown : {"> type @password\n! type what into @password? (the text follows it on the line",
                            "> ********\n! not a command (help lists them); the line is not shown, as it may be a "
                            "password\n",
                            "(4 lines failed: line 1 (type @password), line 2 (********), line 3 (********), line 4 "
                            "(type @userName))",
                            "> screen\n"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  for (const char* typed : {"hunter5", "hunter6"}) EXPECT_EQ(text.find(typed), std::string::npos) << text;
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// A screen that asks for its list as it appears; a short step after the
// answer it asks for the details, reads them on the pool and shows them.
// With the list comes a picture (a tappable one, so the screen reads it),
// asked for outside any step of the screen's, as a list's cells ask when
// they are laid out. It also starts what no command should wait for: a
// download in a request queue and a step 5 s later, neither answered (until
// the test ends).
class AskingScreen : public ui::ViewController {
 public:
  explicit AskingScreen(std::string base) : base_(std::move(base)) {}
  std::shared_ptr<ui::Label> shown = std::make_shared<ui::Label>(ui::Rect{20, 100, 280, 20});
  net::RequestQueue downloads;

  std::shared_ptr<ui::ImageView> picture = std::make_shared<ui::ImageView>(ui::Rect{20, 140, 40, 40});

  void viewDidLoad() override {
    shown->setText("asking");
    view()->addSubview(shown);
    picture->userInteractionEnabled = true;
    picture->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {}));
    view()->addSubview(picture);
  }
  void viewWillAppear(bool) override {
    std::weak_ptr<ui::ViewController> weak = sharedController();
    ask("list", [weak, this](const std::string&) {
      base::RunLoop::main().post([weak, this] {
        if (weak.lock()) picture->setImageWithURL(base_ + "/pictures/1.jpg");
      });
      dispatch::after(0.2, [weak, this] {
        if (!weak.lock()) return;
        ask("details", [weak, this](const std::string& body) {
          dispatch::global([weak, this, body] {
            const std::string text = "details: " + std::to_string(body.size()) + " bytes";
            dispatch::main([weak, this, text] {
              if (weak.lock()) shown->setText(text);
            });
          });
        });
      });
    });
    auto held = std::make_shared<net::HttpRequest>(base_ + "/device/held.do");
    held->destinationPath = base::AppContext::current().home() + "/held.bin";
    downloads.add(held);
    dispatch::after(5.0, [weak, this] {
      if (weak.lock()) ask("held", [](const std::string&) {});
    });
  }

 private:
  void ask(const std::string& action, std::function<void(const std::string&)> then) {
    auto r = std::make_shared<net::HttpRequest>(base_ + "/device/" + action + ".do");
    r->onFinished = [then](net::HttpRequest& done) { then(done.response.body); };
    net::HttpClient::shared().start(r);
  }
  std::string base_;
};

// Tab 甲: asks for "held.do" each time it appears.
class HeldAsking : public ui::ViewController {
 public:
  explicit HeldAsking(std::string base) : base_(std::move(base)) { setTitle("甲"); }
  // The request has ended, answered or not.
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);
  void viewWillAppear(bool) override {
    auto r = std::make_shared<net::HttpRequest>(base_ + "/device/held.do");
    r->onFinished = [ended = ended](net::HttpRequest&) { *ended = true; };
    r->onFailed = [ended = ended](net::HttpRequest&) { *ended = true; };
    net::HttpClient::shared().start(r);
  }

 private:
  std::string base_;
};

class SettlingTest : public DescribeAndTerminalTest {
 protected:
  bool withServer() const override { return true; }
  // The actions answer {"status":1}, 0.3 s after they are asked.
  // The server holds the answers of "held" until they are released.
  testsupport::HeldAnswer holdAnswers() { return testsupport::HeldAnswer(app().server(), "held"); }
  // Tabs 甲 (which asks for "held.do") and 乙, in that order or the other.
  std::shared_ptr<HeldAsking> showTabs(bool askingFirst) {
    auto asking = std::make_shared<HeldAsking>(app().baseUrl());
    auto other = std::make_shared<ui::ViewController>();
    other->setTitle("乙");
    auto tabs = std::make_shared<ui::TabBarController>();
    if (askingFirst) {
      tabs->setViewControllers({asking, other});
    } else {
      tabs->setViewControllers({other, asking});
    }
    window->setRootViewController(tabs);
    return asking;
  }
  // Pictures below "/pictures/": a red square each.
  void servePictures() {
    auto& server = app().server();
    server.handlePath(server.basePath() + "/pictures/", [](const sample::RecordedRequest&) {
      sample::Response picture;
      picture.contentType = "image/jpeg";
      picture.body = ui::Image::filled({16, 16}, ui::Color::redColor())->jpegData(0.9);
      return picture;
    });
  }
  void answerSlowly(std::initializer_list<const char*> actions) {
    sample::Control slow;
    slow.delaySeconds = 0.3;
    for (const char* action : actions) {
      app().server().setControl(action, slow);
      app().server().handle(action,
                            [](const sample::RecordedRequest&) { return sample::textResponse("{\"status\":1}"); });
    }
  }
};

TEST_F(SettlingTest, ACommandWaitsForTheAnswersTheScreenOnShowAskedForAsItAppeared) {
  auto& server = app().server();
  answerSlowly({"list", "details"});
  // The picture comes last, well after the details.
  sample::Control slow;
  slow.delaySeconds = 0.6;
  server.setControl("/pictures/", slow);
  servePictures();
  testsupport::HeldAnswer held(server, "held");
  auto screen = std::make_shared<AskingScreen>(app().baseUrl());
  window->setRootViewController(screen);

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("> screen\n--- screen ---\nlabel \"details: 12 bytes\"\nimage [16x16]\n"), std::string::npos)
      << "the picture is read as itself, not as the place it is coming to\n" << text;
  EXPECT_EQ(text.find("no answer"), std::string::npos) << "the download and the later step are not waited for\n"
                                                       << text;
}


// A screen that shows a picture it asks for as it appears.
class PictureScreen : public ui::ViewController {
 public:
  explicit PictureScreen(std::string url) : url_(std::move(url)) {}
  std::shared_ptr<ui::ImageView> picture = std::make_shared<ui::ImageView>(ui::Rect{20, 140, 40, 40});
  void viewDidLoad() override {
    picture->name = "logo";
    picture->userInteractionEnabled = true;
    picture->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {}));
    view()->addSubview(picture);
  }
  void viewWillAppear(bool) override { picture->setImageWithURL(url_); }

 private:
  std::string url_;
};

// Every request of the screen was answered but its picture is slow: the
// picture holds the command a while of its own, not as long as a request
// may take, and a line names it instead of blaming the screen's requests.
// The next command on that screen does not wait for it again.
TEST_F(SettlingTest, APictureThatDoesNotComeHoldsOneCommandForItsOwnWhileAndIsNamed) {
  auto& server = app().server();
  servePictures();
  testsupport::HeldAnswer held(server, "/pictures/");
  const std::string url = app().baseUrl() + "/pictures/1.jpg";
  window->setRootViewController(std::make_shared<PictureScreen>(url));
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.pictureLimit = 1.0;
  std::istringstream script("screen\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  held.release();
  const std::string text = out.str();
  const std::string named = "(pictures still on their way after 1 s: going on without them: image @logo <" + url + ">)\n";
  EXPECT_NE(text.find(named + "> screen\n--- screen ---\nimage @logo <" + url + ">\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind(named), text.find(named)) << "said once: the next command does not wait again\n" << text;
  EXPECT_EQ(text.find("no answer"), std::string::npos) << text;
}

// A screen whose steps go on for `steps` steps, or without end (0): the
// label shows how many ran.
class Restless : public ui::ViewController {
 public:
  explicit Restless(int steps) : steps_(steps) {}
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::shared_ptr<ui::Label> shown = std::make_shared<ui::Label>(ui::Rect{20, 100, 280, 20});
  void viewDidLoad() override { view()->addSubview(shown); }
  void viewWillAppear(bool) override { step(1); }

 private:
  void step(int n) {
    std::weak_ptr<bool> weak = alive;
    dispatch::after(0.2, [this, weak, n] {
      if (!weak.lock()) return;
      shown->setText("step " + std::to_string(n));
      if (n != steps_) step(n + 1);
    });
  }
  int steps_;
};

// A screen whose first step sets the next going, without end: the terminal
// waits for it no longer than a request may stay silent, says so, and the
// command runs. The commands after it do not wait for that work again (a
// server trickling a screen's answer would hold each as long), until none
// is under way: then a command waits for a screen's steps as before.
TEST_F(DescribeAndTerminalTest, AScreenWhoseStepsNeverEndHoldsOnlyOneCommandUpToTheLimit) {
  auto screen = std::make_shared<Restless>(0);
  window->setRootViewController(screen);
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\nscreen\nscreen\n");
  const double start = loop().now();
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const double limit = std::max(ui::Terminal::kSettleLimit, net::HttpClient::shared().defaultTimeout());
  const std::string gaveUp =
      "(no answer to the screen's requests after " + std::to_string(static_cast<int>(limit)) + " s: going on)\n";
  const size_t at = out.str().find(gaveUp + "> screen\n");
  EXPECT_NE(at, std::string::npos) << out.str();
  EXPECT_EQ(out.str().rfind(gaveUp), at) << "said once: only the first command waited\n" << out.str();
  EXPECT_LT(loop().now() - start, limit + 5);

  screen->alive.reset();
  window->setRootViewController(std::make_shared<Restless>(5));
  std::istringstream again("screen\n");
  EXPECT_EQ(terminal.runScript(again), 0) << out.str();
  EXPECT_NE(out.str().find("> screen\n--- screen ---\nlabel \"step 5\"\n"), std::string::npos) << out.str();
}

// A long settle prints the screen once, where it ends: how far a screen had
// got at some moment of the wait is no line of its own, so the lines printed
// do not depend on how long the steps took.
TEST_F(DescribeAndTerminalTest, ALongSettlePrintsTheScreenOnlyWhereItEnds) {
  window->setRootViewController(std::make_shared<Restless>(20));  // 4 s of steps
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const size_t first = out.str().find("label \"step ");
  ASSERT_NE(first, std::string::npos) << out.str();
  EXPECT_EQ(first, out.str().find("label \"step 20\"")) << out.str();
}

// A screen that asks for its list as it appears and, as the client's request
// layer does, tells how it went a moment after the answer, in a text that
// goes by itself 2 s later; its button asks again.
class TellingScreen : public ui::ViewController {
 public:
  explicit TellingScreen(std::string base, double delay = 0.2) : base_(std::move(base)), delay_(delay) {}
  void viewDidLoad() override {
    auto again = std::make_shared<ui::Button>(ui::Rect{20, 100, 120, 40});
    again->setTitle("再问");
    again->addTarget(ui::TouchUpInside, [this](ui::Control&) { ask("again", "又来了"); });
    view()->addSubview(again);
  }
  void viewWillAppear(bool) override { ask("list", "名单来了"); }

 private:
  void ask(const std::string& action, const std::string& told) {
    auto r = std::make_shared<net::HttpRequest>(base_ + "/device/" + action + ".do");
    std::weak_ptr<ui::ViewController> weak = sharedController();
    r->onFinished = [weak, told, delay = delay_](net::HttpRequest&) {
      dispatch::after(delay, [weak, told] {
        auto self = weak.lock();
        if (!self) return;
        auto text = std::make_shared<ui::StatusOverlayView>(self->view().get());
        self->view()->addSubview(text);
        text->mode = ui::OverlayMode::Text;
        text->labelText = told;
        text->show(true);
        text->hide(true, 2.0);
      });
    };
    net::HttpClient::shared().start(r);
  }
  std::string base_;
  double delay_;
};

// What a screen says for a moment is printed as it shows, before the next
// command runs: a text that came with the screen's answer while that command
// waited, and one that came with the answer to a tap's request (which the
// next command waits for too, so its place never depends on when it lands).
TEST_F(SettlingTest, AMessageThatComesWithAnAnswerIsPrintedBeforeTheNextCommand) {
  answerSlowly({"list", "again"});
  window->setRootViewController(std::make_shared<TellingScreen>(app().baseUrl()));
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("tap 再问\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_NE(out.str().find("(shown: overlay text \"名单来了\")\n> tap 再问\n(shown: overlay text \"又来了\")\n> screen\n"),
            std::string::npos)
      << out.str();
}

// A text a command's answer shows two seconds later (longer than a step of
// what set it going) is still the command's: printed before the next line.
TEST_F(SettlingTest, AMessageDueSecondsAfterACommandsAnswerIsPrintedBeforeTheNextCommand) {
  answerSlowly({"list", "again"});
  window->setRootViewController(std::make_shared<TellingScreen>(app().baseUrl(), 2.0));
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("tap 再问\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const size_t tap = out.str().find("> tap 再问\n");
  ASSERT_NE(tap, std::string::npos) << out.str();
  const size_t told = out.str().find("(shown: overlay text \"又来了\")\n", tap);
  EXPECT_NE(told, std::string::npos) << out.str();
  EXPECT_LT(told, out.str().find("> screen\n", tap)) << out.str();
}

// A text that shows a moment after a tap and goes 2 s later is one line,
// printed as it shows: reading it makes no long settle (the screen after the
// tap prints once, where the settle ends, never with the text half-way), and
// its coming and going during a wait reprints nothing.
TEST_F(DescribeAndTerminalTest, APassingTextIsOneLineNotAReprintedScreen) {
  auto state = std::make_shared<ui::Label>(ui::Rect{20, 300, 200, 20});
  state->setText("未选");
  auto elect = std::make_shared<ui::Button>(ui::Rect{20, 340, 120, 40});
  elect->setTitle("选课");
  std::weak_ptr<ui::View> screen = root->view();
  auto tell = [screen](const std::string& what) {
    auto view = screen.lock();
    auto text = std::make_shared<ui::StatusOverlayView>(view.get());
    view->addSubview(text);
    text->mode = ui::OverlayMode::Text;
    text->labelText = what;
    text->show(true);
    text->hide(true, 2.0);
  };
  elect->addTarget(ui::TouchUpInside, [state, tell](ui::Control&) {
    state->setText("已选");
    dispatch::after(0.2, [tell] { tell("选课成功"); });
  });
  root->view()->addSubview(state);
  root->view()->addSubview(elect);
  // During the wait, a text 12 s in (longer ago than a moving figure's
  // reprint).
  auto later = ui::Timer::scheduled(12.0, false, [tell](ui::Timer&) { tell("已加载全部"); });

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("wait 15\ntap 选课\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("> wait 15\n(shown: overlay text \"已加载全部\")\n> tap 选课\n"), std::string::npos)
      << "nothing reprinted during the wait\n" << text;
  const size_t tap = text.find("> tap 选课\n(shown: overlay text \"选课成功\")\n--- screen ---\n");
  ASSERT_NE(tap, std::string::npos) << text;
  const std::string screens = text.substr(text.find("--- screen ---", tap));
  EXPECT_EQ(screens.rfind("--- screen ---"), 0u) << "one screen\n" << text;
  EXPECT_NE(screens.find("label \"已选\""), std::string::npos) << text;
  EXPECT_EQ(screens.find("overlay"), std::string::npos) << text;
}

// A spinner holds the finger: a tap on what it covers is refused as covered
// and taps nothing, by a `now` line at once, by a plain line once it has
// waited its time for the spinner to go.
TEST_F(SettlingTest, ATapUnderASpinnerIsRefusedAsCovered) {
  auto button = std::make_shared<ui::Button>(ui::Rect{20, 340, 120, 40});
  button->setTitle("再看");
  int taps = 0;
  button->addTarget(ui::TouchUpInside, [&taps](ui::Control&) { ++taps; });
  root->view()->addSubview(button);
  auto spinner = ui::StatusOverlayView::showAddedTo(window.get(), false);
  spinner->labelText = "加载中,请稍后...";

  struct Case {
    const char* line;
    bool waits;  // for the spinner, up to the limit
  };
  for (const Case& c : {Case{"now tap 再看", false}, Case{"tap 再看", true}}) {
    SCOPED_TRACE(c.line);
    std::ostringstream out;
    ui::Terminal terminal(out);
    std::istringstream script(std::string(c.line) + "\n");
    const double start = loop().now();
    EXPECT_EQ(terminal.runScript(script), 1) << out.str();
    EXPECT_NE(out.str().find("! button \"再看\" is covered by overlay"), std::string::npos) << out.str();
    EXPECT_EQ(taps, 0) << out.str();
    EXPECT_EQ(out.str().find("still busy after") != std::string::npos, c.waits) << out.str();
    EXPECT_EQ(loop().now() - start >= ui::Terminal::kSettleLimit, c.waits);
  }
  spinner->hide(false);
}

// `now` acts once nothing moves, while the answers a screen asked for are
// still out: the second tab is taken while the first tab's request is held.
TEST_F(SettlingTest, NowActsWhileTheScreensRequestIsHeld) {
  auto& server = app().server();
  testsupport::HeldAnswer held = holdAnswers();
  auto first = showTabs(true);
  ASSERT_TRUE(loop().runUntil([&] { return !server.requestsFor("held").empty(); }, 20.0));

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("now tab 乙\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_NE(out.str().find("> now tab 乙\n--- screen ---\ntabs: 甲 | [乙]\n"), std::string::npos) << out.str();
  EXPECT_FALSE(*first->ended) << "the tab was taken while the request was out";
  EXPECT_EQ(out.str().find("no answer"), std::string::npos) << out.str();
  held.release();
}

// A screen that tells when it appears.
class Appearing : public ui::ViewController {
 public:
  explicit Appearing(const std::string& title) { setTitle(title); }
  std::function<void()> onAppear;
  void viewWillAppear(bool) override {
    if (onAppear) onAppear();
  }
};

// A `now` line changes its own wait only, in a script as in a pipe: the
// line before it waits for the answers its tab asked for, so the next tab
// is taken once 甲's answer has come.
TEST_F(SettlingTest, ALineBeforeANowLineWaitsForItsAnswers) {
  answerSlowly({"held"});
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "script");
    auto asking = std::make_shared<HeldAsking>(app().baseUrl());
    auto other = std::make_shared<Appearing>("乙");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({other, asking});
    window->setRootViewController(tabs);
    loop().drain();
    std::vector<bool> answeredWhenTaken;
    other->onAppear = [&] { answeredWhenTaken.push_back(*asking->ended); };

    std::ostringstream out;
    ui::Terminal terminal(out);
    std::istringstream lines("tab 甲\nnow tab 乙\n");
    EXPECT_EQ(piped ? terminal.runInteractive(lines) : terminal.runScript(lines), 0) << out.str();
    EXPECT_NE(out.str().find("> now tab 乙\n--- screen ---\ntabs: [乙] | 甲\n"), std::string::npos) << out.str();
    EXPECT_EQ(answeredWhenTaken, std::vector<bool>{true}) << out.str();
  }
}

// A screen whose own steps never end, with a button that asks the server.
class RestlessAsking : public Restless {
 public:
  explicit RestlessAsking(std::string base) : Restless(0), base_(std::move(base)) {}
  void viewDidLoad() override {
    Restless::viewDidLoad();
    auto again = std::make_shared<ui::Button>(ui::Rect{20, 200, 120, 40});
    again->setTitle("再问");
    std::weak_ptr<bool> weak = alive;
    again->addTarget(ui::TouchUpInside, [this, weak](ui::Control&) {
      auto r = std::make_shared<net::HttpRequest>(base_ + "/device/again.do");
      r->onFinished = [this, weak](net::HttpRequest&) {
        if (weak.lock()) answer->setText("answered");
      };
      net::HttpClient::shared().start(r);
    });
    view()->addSubview(again);
    view()->addSubview(answer);
  }
  std::shared_ptr<ui::Label> answer = std::make_shared<ui::Label>(ui::Rect{20, 260, 280, 20});

 private:
  std::string base_;
};

// After a wait ran out on a screen, the screen's own work is not waited
// for again, but what a command sets going on it is: the tap's answer shows
// in the screen printed after it.
TEST_F(SettlingTest, AfterAWaitRanOutOnAScreenACommandsOwnAnswersAreStillWaitedFor) {
  answerSlowly({"again"});
  auto screen = std::make_shared<RestlessAsking>(app().baseUrl());
  window->setRootViewController(screen);
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\ntap 再问\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const size_t gaveUp = out.str().find("(no answer to the screen's requests after ");
  EXPECT_NE(gaveUp, std::string::npos) << out.str();
  EXPECT_EQ(out.str().rfind("(no answer"), gaveUp) << "said once\n" << out.str();
  const size_t tap = out.str().find("> tap 再问\n");
  ASSERT_NE(tap, std::string::npos) << out.str();
  EXPECT_NE(out.str().find("label \"answered\"", tap), std::string::npos) << out.str();
  screen->alive.reset();
}

// What a command's answer sets going shortly after it is printed before
// the run ends, also after a `now` line, which does not wait: a script or a
// pipe lets the application settle once more as it ends.
TEST_F(SettlingTest, AMessageThatComesAfterTheLastLinesAnswerIsPrintedBeforeTheRunEnds) {
  answerSlowly({"list", "again"});
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "script");
    window->setRootViewController(std::make_shared<TellingScreen>(app().baseUrl()));
    std::ostringstream out;
    ui::Terminal terminal(out);
    std::istringstream lines("now tap 再问\n");
    EXPECT_EQ(piped ? terminal.runInteractive(lines) : terminal.runScript(lines), 0) << out.str();
    EXPECT_NE(out.str().find("> now tap 再问\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("(shown: overlay text \"又来了\")\n", out.str().find("> now tap 再问\n")),
              std::string::npos)
        << out.str();
  }
}

// A button that signs in as the client does: a spinner holds the screen
// while the request is out; with no answer in 20 s (longer than the
// terminal waits for a screen that moves by itself) the request is given
// up, the spinner goes and half a second later a text says why.
class SigningIn : public ui::ViewController {
 public:
  // asksAsItAppears: the screen asks at once, as it loads (a list screen's
  // first request), instead of on a tap.
  // givesUp: false keeps the spinner up as long as the answer stays out.
  explicit SigningIn(std::string base, bool asksAsItAppears = false, bool givesUp = true)
      : base_(std::move(base)), asksAsItAppears_(asksAsItAppears), givesUp_(givesUp) {}
  void viewDidLoad() override {
    auto go = std::make_shared<ui::Button>(ui::Rect{20, 100, 120, 40});
    go->setTitle("登录");
    std::weak_ptr<ui::ViewController> weak = sharedController();
    go->addTarget(ui::TouchUpInside, [weak, base = base_, givesUp = givesUp_](ui::Control&) { ask(weak, base, givesUp); });
    view()->addSubview(go);
    if (asksAsItAppears_) ask(sharedController(), base_, givesUp_);
  }

 private:
  static void ask(const std::weak_ptr<ui::ViewController>& weak, const std::string& base, bool givesUp) {
    auto self = weak.lock();
    if (!self) return;
    auto spinner = ui::StatusOverlayView::showAddedTo(self->view()->window() ? self->view()->window() : self->view().get(), false);
    auto r = std::make_shared<net::HttpRequest>(base + "/device/held.do");
    net::HttpClient::shared().start(r);
    if (!givesUp) return;
    dispatch::after(20.0, [weak, r, spinner] {
      r->cancel();
      spinner->hide(false);
      dispatch::after(0.5, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto text = std::make_shared<ui::StatusOverlayView>(self->view().get());
        self->view()->addSubview(text);
        text->mode = ui::OverlayMode::Text;
        text->labelText = "网络连接失败! ";
        text->show(true);
        text->hide(true, 2.0);
      });
    });
  }

  std::string base_;
  bool asksAsItAppears_;
  bool givesUp_;
};

// A spinner over an answer awaited is waited for as long as the request may
// take, not only as long as a screen moving by itself: the text that tells
// why the answer did not come is printed before the script ends. So for a
// command's own request (a sign-in), and for one the screen on show made as
// it appeared (a list screen's first request).
TEST_F(SettlingTest, ASpinnerOverAnAwaitedRequestIsWaitedForAsLongAsTheRequestMayTake) {
  struct Case {
    const char* whose;
    bool asksAsItAppears;
    const char* script;
  };
  for (const Case& c : {Case{"the command's", false, "tap 登录\n"}, Case{"the screen's", true, "screen\n"}}) {
    SCOPED_TRACE(c.whose);
    testsupport::HeldAnswer held = holdAnswers();
    window->setRootViewController(std::make_shared<SigningIn>(app().baseUrl(), c.asksAsItAppears));
    std::ostringstream out;
    ui::Terminal terminal(out);
    std::istringstream script(c.script);
    EXPECT_EQ(terminal.runScript(script), 0) << out.str();
    EXPECT_NE(out.str().find("(shown: overlay text \"网络连接失败! \")"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("still busy"), std::string::npos) << out.str();
    held.release();
    loop().runFor(3.0);  // the text goes
  }
}

// A screen whose answer stays out under its spinner holds one command as
// long as an answer may take; the commands after it wait only as long as
// for any spinner, and say so each.
TEST_F(SettlingTest, AnAnswerThatNeverComesUnderASpinnerHoldsOneCommandOnly) {
  testsupport::HeldAnswer held = holdAnswers();
  window->setRootViewController(std::make_shared<SigningIn>(app().baseUrl(), true, false));
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const int limit = static_cast<int>(std::max(ui::Terminal::kSettleLimit, net::HttpClient::shared().defaultTimeout()));
  const std::string once = "(the screen is still busy after " + std::to_string(limit) + " s: going on)";
  const size_t first = out.str().find(once);
  ASSERT_NE(first, std::string::npos) << out.str();
  EXPECT_EQ(out.str().find(once, first + 1), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("(the screen is still busy after 15 s: going on)"), std::string::npos) << out.str();
  held.release();
}

// A terminal prints what the application shows from the moment it exists:
// a text shown before it is not printed again.
TEST_F(DescribeAndTerminalTest, ANewTerminalPrintsOnlyWhatShowsAfterIt) {
  ui::Application::shared().noteShown("overlay text \"早先\"");
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  EXPECT_EQ(out.str().find("早先"), std::string::npos) << out.str();
  ui::Application::shared().noteShown("overlay text \"后来\"");
  std::istringstream again("screen\n");
  EXPECT_EQ(terminal.runScript(again), 0) << out.str();
  EXPECT_NE(out.str().find("(shown: overlay text \"后来\")"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace uitest
