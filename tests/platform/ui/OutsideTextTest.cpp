// Text from outside (a server's answer, another member's message) printed by
// the terminal: its control characters are written escaped, the same way on
// the screen as in the log, so that it cannot clear, retitle or hide the
// terminal of the person reading it, nor reorder what follows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/base/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Terminal.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

using namespace std::string_literals;

// Whether the text would make a terminal act: a C0 control but the line
// break and the tab, DEL, a C1 control or a direction override in UTF-8.
std::string firstControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return "byte " + std::to_string(c) + " at " + std::to_string(i);
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
      return "C1 control at " + std::to_string(i);
    if (text.compare(i, 2, "\xe2\x80") == 0 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 2]) >= 0xaa && static_cast<unsigned char>(text[i + 2]) <= 0xae)
      return "direction override at " + std::to_string(i);
  }
  return "";
}

struct Printed {
  std::string raw;
  std::string shown;
};

TEST(OutsideText, EachControlIsPrintedEscapedOnTheScreenAsInTheLog) {
  const Printed table[] = {
      {"课程 plain text", "课程 plain text"},
      {"tab\tstays", "tab\tstays"},
      {"clear \x1b[2J", "clear \\x1b[2J"},
      {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
      {"\x1b[8mhidden\x1b[0m", "\\x1b[8mhidden\\x1b[0m"},
      {"a\0b"s, "a\\x00b"},
      {"line\nforged", "line\\nforged"},
      {"back\rover", "back\\rover"},
      {"del\x7f", "del\\x7f"},
      {"C1 CSI \xc2\x9b" "31m", "C1 CSI \\u009b31m"},
      {"next line \xc2\x85", "next line \\u0085"},
      {"\xc2\xa0no-break space stays", "\xc2\xa0no-break space stays"},
      {"right-to-left \xe2\x80\xae" "gnp.exe", "right-to-left \\u202egnp.exe"},
      {"embeddings \xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "embeddings \\u202a\\u202b\\u202c\\u202d"},
      {"isolates \xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "isolates \\u2066\\u2067\\u2068\\u2069"},
      {"marks \xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "marks \\u200e\\u200f\\u061c"},
      {"separators \xe2\x80\xa8line\xe2\x80\xa9paragraph", "separators \\u2028line\\u2029paragraph"},
      {"zero-width \xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0\xef\xbb\xbfmarks",
       "zero-width \\u200b\\u200c\\u200d\\u2060\\ufeffmarks"},
      {"invisible operators \xe2\x81\xa1\xe2\x81\xa2\xe2\x81\xa3\xe2\x81\xa4",
       "invisible operators \\u2061\\u2062\\u2063\\u2064"},
      {"format \xe2\x81\xaa\xe2\x81\xaf vowel separator \xe1\xa0\x8e anchors \xef\xbf\xb9\xef\xbf\xbb",
       "format \\u206a\\u206f vowel separator \\u180e anchors \\ufff9\\ufffb"},
      {"8-bit CSI \x9b" "2J", "8-bit CSI \\x9b2J"},
      {"cut short \xe8\xaf", "cut short \\xe8\\xaf"},
      {"not UTF-8 \xff\xc0\xaf", "not UTF-8 \\xff\\xc0\\xaf"},
  };
  base::log::Capture log;
  for (const auto& row : table) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(ui::DescribeContext::quote(row.raw), "\"" + row.shown + "\"");
    log.clear();
    base::log::line(row.raw);
    EXPECT_EQ(log.lines(), std::vector<std::string>{row.shown});
  }
  // A quote inside is escaped; a line break drawn from "\r\n" reads as one.
  EXPECT_EQ(ui::DescribeContext::quote("say \"hi\"\r\nbye"), "\"say \\\"hi\\\"\\nbye\"");
}

class OutsideTextOnScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = std::make_shared<ui::ViewController>();
    screen->setTitle("课程" + kHostile);
    tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({screen});
    window = show(tabs);
  }
  // Clears the terminal, retitles its window, hides what follows and turns
  // it right to left.
  const std::string kHostile = "\x1b[2J\x1b]0;owned\x07\x1b[8m\xe2\x80\xae";
  const std::string kShown = "\\x1b[2J\\x1b]0;owned\\x07\\x1b[8m\\u202e";
  std::shared_ptr<ui::ViewController> screen;
  std::shared_ptr<ui::TabBarController> tabs;
  std::shared_ptr<ui::Window> window;
};

// Every way outside text reaches the terminal: a label, a button and a
// tab's title on screen, a status overlay's note as it shows, an alert, the
// cover a refused tap names, the candidates a warning lists.
TEST_F(OutsideTextOnScreenTest, WhatTheTerminalPrintsCarriesNoControlCharacter) {
  const std::string& hostile = kHostile;
  const std::string& shown = kShown;
  auto name = std::make_shared<ui::Label>(ui::Rect{20, 100, 280, 20});
  name->setText("from " + hostile);
  auto other = std::make_shared<ui::Label>(ui::Rect{20, 130, 280, 20});
  other->setText("from " + hostile + " again");
  auto button = std::make_shared<ui::Button>(ui::Rect{20, 200, 200, 40});
  button->setTitle("send" + hostile);
  button->addTarget(ui::TouchUpInside, [this, hostile](ui::Control&) {
    auto text = std::make_shared<ui::StatusOverlayView>(screen->view().get());
    screen->view()->addSubview(text);
    text->mode = ui::OverlayMode::Text;
    text->labelText = "sent" + hostile;
    text->show(true);
    text->hide(true, 2.0);
    ui::AlertView::make("title" + hostile, "message" + hostile + "\nsecond line", nullptr, "ok" + hostile,
                        {"more" + hostile})
        ->show();
  });
  auto cover = std::make_shared<ui::Label>(ui::Rect{0, 300, 320, 100});
  cover->setText("cover" + hostile);
  cover->userInteractionEnabled = true;
  auto under = std::make_shared<ui::Button>(ui::Rect{20, 320, 200, 40});
  under->setTitle("under");
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{name, other, button, under, cover})
    screen->view()->addSubview(v);

  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.keepGoing = true;
  std::istringstream script("tap send\nalert 0\ntap under\ntap from\nscreen\n");
  EXPECT_EQ(terminal.runScript(script), 1) << out.str();
  const std::string text = out.str();
  EXPECT_EQ(firstControl(text), "") << text;
  for (const std::string& line : {"label \"from " + shown + "\"", "button \"send" + shown + "\"",
                                  "(shown: overlay text \"sent" + shown + "\")",
                                  "alert \"title" + shown + "\": message" + shown + "\\nsecond line",
                                  "[0] ok" + shown + "  [1] more" + shown, "tabs: [课程" + shown + "]",
                                  "is covered by label \"cover" + shown + "\"",
                                  "warning: \"from\" matches 2 things: label \"from " + shown + "\" (taken)"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// What the screen prints is what a tap finds; a text the terminal would
// have to escape is not offered by Tab (it would be typed as what it holds).
TEST_F(OutsideTextOnScreenTest, ATextIsFoundAsItIsPrintedAndTabOffersNoControls) {
  auto label = std::make_shared<ui::Label>(ui::Rect{20, 100, 280, 20});
  label->setText("a\x1b[2Jb");
  label->userInteractionEnabled = true;
  screen->view()->addSubview(label);
  ui::Automation ui;
  EXPECT_EQ(ui.find("a\\x1b[2Jb"), label.get());
  EXPECT_EQ(ui.find("\\x1b[2J"), label.get());
  for (const auto& word : ui.targetWords()) EXPECT_EQ(firstControl(word), "") << word;
}

}  // namespace
}  // namespace uitest
