// The course page's note: loaded from the server, saved for an elected
// course, and the editor's gestures that move the page's header away.
#include <future>
#include <sstream>

#include "core/net/DeviceRequest.h"
#include "courses/ActionAnswer.h"
#include "courses/NoteViewController.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Terminal.h"
#include "platform/ui/TextView.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace coursetest {
namespace {

class NoteTest : public CoursesTest {
 protected:
  void answerNote(const std::string& text, int status = 200) {
    server().handle("course_note", [text, status](const sample::RecordedRequest&) {
      return sample::textResponse(text, status);
    });
  }
  NoteViewController& note(CourseDetailViewController& page) { return *page.noteViewController; }
  void openNoteTab() {
    ASSERT_TRUE(ui().tap(ui::Bundle::main().localizedString("Note"))) << ui().lastError();
    ui().settle();
  }
  // Opens the note of course 1001 (elected), saves `text` as it, and leaves.
  void saveNote(const std::string& text) {
    auto* page = openPage("1001", 2);
    ASSERT_NE(page, nullptr);
    openNoteTab();
    note(*page).textView->setText("");
    ASSERT_TRUE(ui().type(note(*page).textView.get(), text)) << ui().lastError();
    ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
    ASSERT_TRUE(answered("course_note!save", NoteViewController::kSavedText));
    loop().runFor(2.0);
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
  std::string lastSaved() {
    auto saved = server().requestsFor("course_note!save");
    return saved.empty() ? "" : saved.back().param("note");
  }
};

TEST_F(NoteTest, OnlyATwoHundredAnswerThatIsNotBlankFillsTheEditor) {
  openCoursePart();
  struct Case {
    std::string body;
    int status;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"第一章要点：\n公文格式。", 200, "第一章要点：\n公文格式。"},
      {"   ", 200, ""},
      {"", 200, ""},
      {"<html>Internal Server Error</html>", 500, ""},
      {"服务器错误", 404, ""},
  };
  for (const Case& c : cases) {
    answerNote(c.body, c.status);
    server().clearRequests();
    auto* page = openPage("1003", 3);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course_note").empty(); }));
    if (!c.shown.empty()) waitFor([&] { return note(*page).textView->text() == c.shown; });
    waitForNetwork();
    EXPECT_EQ(note(*page).textView->text(), c.shown) << c.status << " " << c.body;
    auto asked = server().requestsFor("course_note");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().param("course_id"), "1003");
    EXPECT_EQ(asked.back().param("user_id"), shelltest::kUserID);
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
}

TEST_F(NoteTest, SavingNeedsAnElectedCourseAndAnAcceptedAnswer) {
  openCoursePart();
  auto* page = openPage("1003", 1);
  ASSERT_NE(page, nullptr);
  openNoteTab();
  ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
  EXPECT_EQ(overlayText(), NoteViewController::kNotElectedText);
  EXPECT_TRUE(server().requestsFor("course_note!save").empty());
  loop().runFor(2.0);
  ASSERT_TRUE(ui().back());
  ui().settle();

  page = openPage("1003", 3);
  ASSERT_NE(page, nullptr);
  openNoteTab();
  ASSERT_TRUE(ui().type(note(*page).textView.get(), "重点：数据共享")) << ui().lastError();
  ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
  EXPECT_TRUE(spinnerUp()) << "the save shows the loading spinner";
  ASSERT_TRUE(answered("course_note!save", NoteViewController::kSavedText));
  auto saved = server().requestsFor("course_note!save");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].param("note"), "重点：数据共享");
  EXPECT_EQ(saved[0].param("course_id"), "1003");

  // Refusals, and an error page reading "1".
  for (auto [body, status] : std::vector<std::pair<std::string, int>>{{"0", 200}, {"ok", 200}, {"1", 500}}) {
    loop().runFor(2.0);
    server().handle("course_note!save", [body = body, status = status](const sample::RecordedRequest&) {
      return sample::textResponse(body, status);
    });
    ASSERT_TRUE(ui().tap("保存"));
    ASSERT_TRUE(answered("course_note!save", NoteViewController::kSaveFailedText)) << body << status;
  }
}

TEST_F(NoteTest, ASavedNoteComesBackWithTheNextVisit) {
  openCoursePart();
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  openNoteTab();
  // An empty note is sent as it is.
  ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
  ASSERT_TRUE(answered("course_note!save", NoteViewController::kSavedText));
  EXPECT_EQ(server().requestsFor("course_note!save").at(0).param("note"), "");
  ASSERT_TRUE(ui().type(note(*page).textView.get(), "记住收文流程")) << ui().lastError();
  loop().runFor(2.0);
  ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
  ASSERT_TRUE(answered("course_note!save", NoteViewController::kSavedText));
  loop().runFor(2.0);
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(waitFor([&] { return note(*page).textView->text() == "记住收文流程"; }));
}

// The note asked for as the page opens may come after the member started
// writing: it never replaces what the member typed, nor, once the member
// saved, does it bring the older note back for the next save to write over
// the new one.
TEST_F(NoteTest, ALateNoteNeverReplacesWhatTheMemberTypedOrSaved) {
  openCoursePart();
  saveNote("旧笔记");
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "typed and saved" : "typed");
    std::shared_ptr<CourseDetailViewController> page;
    {
      // The answer is made as the page asks, from the older note, and comes
      // only after the member has written.
      testsupport::HeldAnswer late(server(), "course_note", testsupport::HeldAnswer::Kind::Late);
      const size_t asked = server().requestsFor("course_note").size();
      page = pushPage("1001", 2);
      ASSERT_TRUE(page);
      ASSERT_TRUE(waitFor([&] { return server().requestsFor("course_note").size() > asked; }));
      openNoteTab();
      ASSERT_TRUE(ui().type(note(*page).textView.get(), "新的要点")) << ui().lastError();
      if (saved) {
        const size_t saves = server().requestsFor("course_note!save").size();
        ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
        ASSERT_TRUE(waitFor([&] { return server().requestsFor("course_note!save").size() > saves; }));
        ASSERT_TRUE(waitFor([&] { return !spinnerUp(); })) << "the save's answer is in";
        loop().runFor(0.2);
        EXPECT_EQ(overlayText(), NoteViewController::kSavedText);
        EXPECT_EQ(lastSaved(), "新的要点");
        loop().runFor(2.0);
      }
    }
    waitForNetwork();
    ui().settle();
    EXPECT_EQ(note(*page).textView->text(), "新的要点");
    ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
    ASSERT_TRUE(answered("course_note!save", NoteViewController::kSavedText));
    EXPECT_EQ(lastSaved(), "新的要点") << "the next save keeps the member's note";
    loop().runFor(2.0);
    ASSERT_TRUE(ui().back());
    ui().settle();
    saveNote("旧笔记");
  }
}

// A save whose answer was lost reads the note back before the member is
// told: what the server holds says whether it was saved; with nothing read
// back, the outcome is said to be unknown. Each tap sends one save.
TEST_F(NoteTest, ASaveWhoseAnswerWasLostIsReadBackBeforeTheMemberIsTold) {
  openCoursePart();
  saveNote("旧笔记");
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  openNoteTab();
  ASSERT_EQ(note(*page).textView->text(), "旧笔记");
  struct Case {
    const char* what;
    sample::Control save;
    int readStatus;  // of the note read back (0: as usual)
    const char* told;
  };
  const Case cases[] = {
      {"saved, then the answer lost", {.actThenCut = true}, 0, NoteViewController::kSavedText},
      // Not seen by any look: unknown, never "failed".
      {"cut before it was saved", {.cut = true}, 0, NoteViewController::kSaveUnknownText},
      {"saved, and nothing to read back", {.actThenCut = true}, 500, NoteViewController::kSaveUnknownText},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server().setControl("course_note!save", c.save);
    if (c.readStatus) server().setControl("course_note", {.status = c.readStatus});
    const std::string text = "要点" + std::to_string(++n);
    note(*page).textView->setText("");
    ASSERT_TRUE(ui().type(note(*page).textView.get(), text)) << ui().lastError();
    const size_t saves = server().requestsFor("course_note!save").size();
    ASSERT_TRUE(ui().tap("保存")) << ui().lastError();
    ASSERT_TRUE(toldAfterReadingBack(c.told)) << overlayText();
    EXPECT_EQ(server().requestsFor("course_note!save").size(), saves + 1);
    EXPECT_EQ(note(*page).textView->text(), text) << "the editor keeps the member's text";
    server().clearControls();
    loop().runFor(2.0);
  }
}

TEST_F(NoteTest, SwipesAtTheTerminalOpenAndCloseTheEditor) {
  openCoursePart();
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  auto header = page->headerViewController->view();
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.echo = false;
  openNoteTab();
  terminal.execute("swipe up @note");
  EXPECT_TRUE(note(*page).textView->isFirstResponder()) << out.str();
  EXPECT_TRUE(ui::Keyboard::shared().isVisible());
  EXPECT_EQ(header->frame().y(), -246);
  EXPECT_EQ(page->scrollView->frame().y(), 64);
  // The note page shrinks above the keyboard.
  EXPECT_EQ(note(*page).view()->frame().height(),
            page->view()->bounds().height() - ui::Keyboard::shared().frame(30).height() - 50);

  terminal.execute("swipe down @note");
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
  EXPECT_EQ(header->frame().y(), 64) << "a video course's header comes back unfolded";
  EXPECT_EQ(page->scrollView->frame().y(), 374);

  // Swiping the pages to another one ends editing as well.
  terminal.execute("swipe up @note");
  EXPECT_TRUE(ui::Keyboard::shared().isVisible());
  ASSERT_TRUE(ui().scroll(page->scrollView.get(), {-0.8 * page->pageWidth(), 0}));
  ui().settle();
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
  EXPECT_EQ(page->scrollView->contentOffset().x, 2 * page->pageWidth());
  EXPECT_EQ(terminal.failures(), 0) << out.str();
  EXPECT_NE(terminal.helpText().find("swipe up|down|left|right [TARGET]"), std::string::npos);
}

}  // namespace
}  // namespace coursetest
