// The screen description of a demo screen set, and the terminal driving it.
#include <sstream>

#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Terminal.h"
#include "tests/platform/ui/DemoScreens.h"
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
      "frobnicate\n"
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

TEST_F(DescribeAndTerminalTest, TerminalSplitsQuotedWords) {
  EXPECT_EQ(ui::Terminal::split(R"(tap "Sign in"  now)"), (std::vector<std::string>{"tap", "Sign in", "now"}));
  EXPECT_EQ(ui::Terminal::split(R"(type "say \"hi\"")"), (std::vector<std::string>{"type", "say \"hi\""}));
  EXPECT_TRUE(ui::Terminal::split("   ").empty());
}

}  // namespace
}  // namespace uitest
