// The PDF viewer screen as a user drives it: landscape, the page fitted and
// numbered, swipes with a page curl, edit mode with its colours, strokes,
// undo, leaving edit mode saving into the lesson's annotated copy behind
// the "保存中..." overlay, the back button that never saves, and a save that
// cannot be written: the copy saved before stays, the strokes stay, the
// user is told why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/Terminal.h"
#include "study/docs/PPTViewController.h"
#include "tests/study/docs/DocsTestSupport.h"
#include "tests/support/HeldPool.h"
#include "tests/support/PngPixels.h"
#include "tests/support/SmallFileSystem.h"

namespace {

using pdftest::Rgb;
using testsupport::pngPixel;

class PdfViewerTest : public docstest::DocsTest {
 protected:
  std::shared_ptr<PPTViewController> present(const std::string& file) {
    auto viewer = std::make_shared<PPTViewController>();
    viewer->setFilepath(file);
    base().presentViewController(viewer, true);
    ui().settle();
    return viewer;
  }
  std::string screen() { return ui::describe(*ui::Application::shared().keyWindow()); }
  std::string overlayText() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }
  bool stroke(const std::vector<ui::Point>& points) { return ui().stroke(ui().resolve("@pdfView"), points); }
  // The screen's line that holds `text`, or "".
  std::string lineOf(const std::string& text) {
    std::istringstream lines(screen());
    for (std::string line; std::getline(lines, line);)
      if (line.find(text) != std::string::npos) return line;
    return "";
  }
};

TEST_F(PdfViewerTest, OpensInLandscapeOnPageOneAndPagesBySwipes) {
  auto viewer = present(lessonFile("1003", "sco01"));
  EXPECT_EQ(viewer->view()->bounds().size, (ui::Size{568, 320}));
  EXPECT_EQ(viewer->pptView->frame(), (ui::Rect{84, 10, 400, 300})) << "smaller than the screen: natural size";
  EXPECT_EQ(viewer->pptPage->text(), "1/4");
  EXPECT_NE(screen().find("pdf @pdfView \"1.pdf\" page 1, viewing, 0 strokes"), std::string::npos) << screen();
  EXPECT_EQ(viewer->colorView->alpha(), 0);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(viewer->colorView->viewWithTagAs<ui::Button>(i)->isSelected()) << i;

  const size_t curls = ui::Animator::shared().transitions().size();
  ASSERT_TRUE(ui().swipe(viewer->view().get(), ui::SwipeRight)) << ui().lastError();
  EXPECT_EQ(viewer->pptView->pageNumber, 1);
  EXPECT_EQ(ui::Animator::shared().transitions().size(), curls) << "no curl at the first page";
  ASSERT_TRUE(ui().swipe(viewer->view().get(), ui::SwipeLeft));
  EXPECT_EQ(viewer->pptView->pageNumber, 2);
  EXPECT_EQ(ui::Animator::shared().transitions().back().transition, ui::ViewTransition::CurlUp);
  EXPECT_EQ(viewer->pptPage->text(), "1/4") << "the number follows half a second later";
  loop().runFor(0.5);
  EXPECT_EQ(viewer->pptPage->text(), "2/4");
  EXPECT_EQ(viewer->view()->subviews().front(), viewer->pptView) << "the page stays behind the buttons";
  for (int i = 0; i < 4; ++i) ui().swipe(viewer->view().get(), ui::SwipeLeft);
  loop().runFor(0.5);
  EXPECT_EQ(viewer->pptPage->text(), "4/4");
  ui().swipe(viewer->view().get(), ui::SwipeRight);
  loop().runFor(0.5);
  EXPECT_EQ(viewer->pptPage->text(), "3/4");
  EXPECT_EQ(ui::Animator::shared().transitions().back().transition, ui::ViewTransition::CurlDown);
}

TEST_F(PdfViewerTest, DrawsInTheChosenColourUndoesAndSavesWhenEditModeEnds) {
  auto viewer = present(lessonFile("1003", "sco01"));
  ui().swipe(viewer->view().get(), ui::SwipeLeft);  // page 2 (300 x 400, fitted 240 x 320)
  loop().runFor(0.5);
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  loop().runFor(0.3);
  EXPECT_TRUE(viewer->edit->isSelected());
  EXPECT_EQ(viewer->colorView->alpha(), 1);
  // While editing a swipe is a pen stroke, not a page turn.
  ui().swipe(viewer->view().get(), ui::SwipeLeft);
  EXPECT_EQ(viewer->pptView->pageNumber, 2);
  EXPECT_NE(screen().find("page 2, editing, 1 stroke"), std::string::npos) << screen();
  ASSERT_TRUE(ui().tap("@undo"));

  ASSERT_TRUE(ui().tap("@color3"));
  EXPECT_EQ(base::UserDefaults::standard().getString("PenColor"), "3");
  EXPECT_TRUE(viewer->colorView->viewWithTagAs<ui::Button>(3)->isSelected());
  EXPECT_FALSE(viewer->colorView->viewWithTagAs<ui::Button>(1)->isSelected());
  ASSERT_TRUE(stroke({{40, 80}, {80, 80}, {120, 80}, {160, 80}})) << ui().lastError();
  ASSERT_TRUE(stroke({{40, 200}, {120, 200}, {200, 200}}));
  EXPECT_NE(screen().find("page 2, editing, 2 strokes"), std::string::npos) << screen();
  ASSERT_TRUE(ui().tap("@undo"));
  EXPECT_NE(screen().find("page 2, editing, 1 stroke"), std::string::npos) << screen();

  ASSERT_TRUE(ui().tap("@edit"));  // leaving edit mode saves
  EXPECT_EQ(overlayText(), "保存中...");
  EXPECT_FALSE(viewer->edit->isSelected());
  const std::string copy = annotatedCopy("1003", "sco01");
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  EXPECT_NE(screen().find("page 2 (the copy with the saved notes), viewing, 0 strokes"), std::string::npos) << screen();
  EXPECT_EQ(viewer->pptPage->text(), "2/4");
  // View points over 0.8 give page points: the stroke at y 80 lies at 100.
  pdf::Bitmap page = pagePixels(copy, 2);
  EXPECT_EQ(pdftest::pixel(page, 100, 100), Rgb(0, 0, 255));
  EXPECT_NE(pdftest::pixel(page, 100, 250), Rgb(0, 0, 255)) << "the undone stroke was saved";
}

TEST_F(PdfViewerTest, TheTerminalsSnapshotOfAnAnnotatedPageShowsTheStrokeWhereItWasDrawn) {
  present(lessonFile("1003", "sco01"));  // page 1 (400 x 300) at its natural size
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(ui().tap("@color3"));  // blue
  ASSERT_TRUE(stroke({{40, 80}, {120, 80}, {200, 80}})) << ui().lastError();

  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("snapshot @pdfView page.png\n");
  ASSERT_EQ(terminal.runScript(script), 0) << out.str();
  const std::string path = app().ctx().home() + "/snapshots/page.png";
  EXPECT_NE(out.str().find("(@pdfView drawn into " + path + ")"), std::string::npos) << out.str();
  // Two pixels a point: the stroke along y 80 from x 40, in blue (the pen
  // rounds off its last stretch); the page around it white paper, not the
  // black the view fills first.
  EXPECT_EQ(pngPixel(path, 80, 160), Rgb(0, 0, 255));
  EXPECT_EQ(pngPixel(path, 240, 160), Rgb(0, 0, 255));
  EXPECT_EQ(pngPixel(path, 240, 400), Rgb(255, 255, 255));
  EXPECT_EQ(pngPixel(path, 600, 160), Rgb(255, 255, 255)) << "nothing drawn there";
  EXPECT_TRUE(pngPixel(path, 799, 599)) << "400 x 300 points at 2 pixels a point";
  EXPECT_FALSE(pngPixel(path, 800, 600));
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A stroke that starts on the back button presses nothing: outside edit
// mode it is refused as any stroke is then, in edit mode as covered.
TEST_F(PdfViewerTest, AStrokeStartingOnTheBackButtonNeitherDrawsNorLeaves) {
  auto viewer = present(lessonFile("1003", "sco01"));
  ui::View* back = ui().resolve("@goBack");
  ui::View* page = ui().resolve("@pdfView");
  ASSERT_TRUE(back && page);
  const ui::Point start = back->convertPointTo(back->bounds().center(), page);
  const std::vector<ui::Point> points{start, {start.x + 40, start.y + 40}, {start.x + 80, start.y + 40}};
  EXPECT_FALSE(stroke(points));
  EXPECT_EQ(ui().lastError(), "not in edit mode: tap @edit first");
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  EXPECT_FALSE(stroke(points));
  EXPECT_NE(ui().lastError().find("is covered by button @goBack"), std::string::npos) << ui().lastError();
  ui().settle();
  EXPECT_EQ(base().presentedViewController(), viewer.get()) << "the back button was pressed";
  EXPECT_NE(screen().find("editing, 0 strokes"), std::string::npos) << screen();
}

TEST_F(PdfViewerTest, AtTheTerminalADrawOutsideEditModeFailsAndASaveSaysHowManyStrokesItKept) {
  present(lessonFile("1003", "sco01"));  // page 1 (400 x 300) at its natural size
  std::ostringstream out;
  auto run = [&](const std::string& script) {
    ui::Terminal terminal(out);
    std::istringstream in(script);
    return terminal.runScript(in);
  };
  EXPECT_EQ(run("draw @pdfView 20,20 60,20 100,20\n"), 1) << out.str();
  EXPECT_NE(out.str().find("! not in edit mode: tap @edit first"), std::string::npos) << out.str();
  EXPECT_NE(screen().find("page 1, viewing, 0 strokes\n"), std::string::npos) << screen();

  out.str("");
  ASSERT_EQ(run("tap @edit\n"
                "tap @color2\n"
                "draw @pdfView 20,20 60,20 100,20\n"
                "draw @pdfView 20,80 60,80 100,80\n"
                "tap @undo\n"),
            0)
      << out.str();
  // The save writes on the pool, which the virtual clock does not wait for.
  ASSERT_TRUE(ui().tap("@save"));
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  ASSERT_EQ(run("screen\nsnapshot @pdfView notes.png\n"), 0) << out.str();
  EXPECT_NE(out.str().find("page 1 (the copy with the saved notes), viewing, 0 strokes, 1 more stroke saved\n"),
            std::string::npos)
      << out.str();
  // The page drawn from the copy, two pixels a point: the kept stroke in
  // yellow, the undone one nowhere.
  const std::string png = app().ctx().home() + "/snapshots/notes.png";
  EXPECT_EQ(pngPixel(png, 100, 40), Rgb(255, 255, 0));
  EXPECT_EQ(pngPixel(png, 100, 160), Rgb(255, 255, 255));
}

TEST_F(PdfViewerTest, TheSaveButtonSavesAndTheBackButtonNeverDoes) {
  const std::string file = lessonFile("1003", "sco01");
  auto viewer = present(file);
  ui().tap("@edit");
  loop().runFor(0.3);
  ASSERT_TRUE(stroke({{20, 20}, {60, 60}}));
  ASSERT_TRUE(ui().tap("@save"));
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  const std::string copy = annotatedCopy("1003", "sco01");
  const auto saved = base::files::readFile(copy);
  ASSERT_TRUE(saved);

  ui().tap("@edit");
  loop().runFor(0.3);
  ASSERT_TRUE(stroke({{200, 200}, {300, 250}}));
  ASSERT_TRUE(ui().tap("@goBack"));
  ui().settle();
  EXPECT_EQ(base().presentedViewController(), nullptr);
  waitForRest();
  EXPECT_EQ(base::files::readFile(copy), saved) << "leaving saved the strokes";

  // Opened again, the viewer shows the notes saved before.
  auto reopened = present(file);
  EXPECT_EQ(reopened->pptView->shownFile(), copy);
  EXPECT_NE(screen().find("\"1.pdf\" page 1 (the copy with the saved notes), viewing, 0 strokes"), std::string::npos)
      << screen();
}

// A lesson file that cannot be shown opens as a black page "0/0" that says
// it cannot be opened, and keeps edit mode and saving away: the edit button
// is disabled, a stroke finds no edit mode, nothing is written.
TEST_F(PdfViewerTest, ADocumentThatCannotBeOpenedSaysSoAndHasNoEditMode) {
  struct Case {
    const char* name;
    std::string file;  // empty: an empty file
  };
  const std::string fixtures = testsupport::fixturePath("pdf/unreadable/");
  const Case cases[] = {
      {"empty file", ""},
      {"locked by a password", fixtures + "encrypted.pdf"},
      {"cut short", fixtures + "cut.pdf"},
      {"a first page 0 wide", testsupport::fixturePath("pdf/damaged/notes-zero-width.pdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = root() + "/course/1003/sco03";
    std::string lesson = dir + "/1.pdf";
    if (c.file.empty()) {
      base::files::createDirectories(dir);
      ASSERT_TRUE(base::files::writeFileAtomically(lesson, ""));
    } else {
      lesson = lessonFile("1003", "sco03", c.file);
    }
    auto viewer = present(lesson);
    EXPECT_EQ(viewer->pptPage->text(), "0/0");
    EXPECT_EQ(viewer->pptView->frame(), (ui::Rect{0, 0, 568, 320}));
    EXPECT_EQ(overlayText(), "内容无效,无法打开");
    EXPECT_NE(lineOf("button @edit").find("(disabled)"), std::string::npos) << screen();
    EXPECT_NE(screen().find("pdf @pdfView (no page), viewing, 0 strokes"), std::string::npos) << screen();
    loop().runFor(ShowManager::kTextDuration);
    ASSERT_EQ(overlayText(), "");
    ui().tap("@edit");
    loop().runFor(0.3);
    EXPECT_FALSE(viewer->edit->isSelected());
    EXPECT_EQ(viewer->colorView->alpha(), 0) << "the pen's controls came up";
    EXPECT_FALSE(stroke({{100, 100}, {200, 100}}));
    EXPECT_NE(ui().lastError().find("no page to draw on"), std::string::npos) << ui().lastError();
    viewer->doSave();
    EXPECT_NE(overlayText(), PPTViewController::kSavingText);
    waitForRest();
    EXPECT_FALSE(base::files::exists(root() + "/resource/1003")) << "a copy was written";
    ASSERT_TRUE(ui().tap("@goBack")) << ui().lastError();
    ui().settle();
  }
}

// Damaged documents that the page reader shows, each at letter size and at
// A4: they open alike, with their page size as shown, and take notes. A
// file the copy cannot be made from (its trailer cut) says so when saved,
// and keeps the strokes in edit mode.
TEST_F(PdfViewerTest, ADamagedDocumentThatReadsOpensAtEveryPageSizeAlike) {
  struct Case {
    const char* file;
    int width, height;  // page 1 as shown
    bool saves;
  };
  const Case cases[] = {
      {"letter-cut-trailer.pdf", 612, 792, false},   {"a4-cut-trailer.pdf", 595, 842, false},
      {"letter-bad-cropbox.pdf", 612, 792, true},    {"a4-bad-cropbox.pdf", 595, 842, true},
      {"letter-no-mediabox.pdf", 612, 792, true},    {"a4-no-mediabox.pdf", 595, 842, true},
      {"no-mediabox-anywhere.pdf", 612, 792, true},
  };
  int course = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string id = std::to_string(++course);
    auto viewer = present(lessonFile(id, "sco01", testsupport::fixturePath(std::string("pdf/damaged/") + c.file)));
    EXPECT_EQ(viewer->pptPage->text(), "1/3");
    EXPECT_EQ(viewer->pptView->pdfWidth, c.width);
    EXPECT_EQ(viewer->pptView->pdfHeight, c.height);
    EXPECT_EQ(overlayText(), "");
    EXPECT_EQ(lineOf("button @edit").find("(disabled)"), std::string::npos) << screen();

    ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
    ASSERT_TRUE(stroke({{40, 60}, {80, 60}, {120, 60}, {160, 60}})) << ui().lastError();
    ASSERT_TRUE(ui().tap("@save"));
    ASSERT_TRUE(waitFor([&] { return overlayText() != PPTViewController::kSavingText; }));
    const std::string copy = annotatedCopy(id, "sco01");
    if (c.saves) {
      EXPECT_EQ(overlayText(), "");
      EXPECT_NE(screen().find("page 1 (the copy with the saved notes), viewing, 0 strokes, 1 more stroke saved"),
                std::string::npos)
          << screen();
      // The stroke lies where it was drawn on the page as shown.
      const double scale = viewer->pptView->frame().width() / c.width;
      pdf::Bitmap page = pagePixels(copy, 1);
      EXPECT_EQ(pdftest::pixel(page, static_cast<int>(100 / scale), static_cast<int>(60 / scale)), Rgb(255, 0, 0));
    } else {
      EXPECT_EQ(overlayText(), PPTViewController::kSaveFailedText);
      EXPECT_TRUE(viewer->edit->isSelected()) << "back in edit mode";
      EXPECT_NE(screen().find("page 1, editing, 1 stroke\n"), std::string::npos) << screen();
      EXPECT_FALSE(base::files::exists(copy));
      loop().runFor(ShowManager::kTextDuration);
    }
    ASSERT_TRUE(ui().tap("@goBack")) << ui().lastError();
    ui().settle();
  }
}

// The lesson's copy with saved notes in every state it may be found in. One
// that reads is shown and built on. One that does not is passed over for
// the lesson's file with a word, and a save sets it aside beside itself,
// under a name no earlier one is replaced under, before the new copy takes
// its name. A copy saved by another page since this one opened is built on.
TEST_F(PdfViewerTest, SavedNotesAreShownWhenTheyReadAndNeverWrittenOverWhenTheyDoNot) {
  struct Case {
    const char* name;
    const char* file;      // the copy found
    bool reads;
    const char* aside;     // where a copy that does not read goes
    bool setAsideBefore;   // "1.unreadable.pdf" holds notes set aside before
    bool savedMeanwhile;   // the copy appears once the page is open
  };
  const Case cases[] = {
      {"whole", "notes-whole.pdf", true, nullptr, false, false},
      {"pages 0 x 0, read as letter-sized", "notes-zero-boxes.pdf", true, nullptr, false, false},
      {"saved by another page meanwhile", "notes-whole.pdf", true, nullptr, false, true},
      {"cut short", "notes-cut.pdf", false, "1.unreadable.pdf", false, false},
      {"locked by a password", "notes-encrypted.pdf", false, "1.unreadable.pdf", false, false},
      {"pages 0 wide", "notes-zero-width.pdf", false, "1.unreadable.pdf", false, false},
      {"cut short, notes set aside before", "notes-cut.pdf", false, "1.unreadable-2.pdf", true, false},
  };
  int course = 3100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++course);
    const std::string lesson = lessonFile(id, "sco01");
    const std::string copy = annotatedCopy(id, "sco01"), folder = base::files::parentPath(copy);
    const std::string found = *base::files::readFile(testsupport::fixturePath(std::string("pdf/damaged/") + c.file));
    ASSERT_TRUE(base::files::createDirectories(folder));
    if (c.setAsideBefore) ASSERT_TRUE(base::files::writeFileAtomically(folder + "/1.unreadable.pdf", "earlier notes"));
    if (!c.savedMeanwhile) ASSERT_TRUE(base::files::writeFileAtomically(copy, found));

    auto viewer = present(lesson);
    if (c.reads && !c.savedMeanwhile) {
      EXPECT_EQ(viewer->pptView->shownFile(), copy);
      EXPECT_EQ(overlayText(), "");
      EXPECT_NE(screen().find("page 1 (the copy with the saved notes), viewing"), std::string::npos) << screen();
    } else {
      EXPECT_EQ(viewer->pptView->shownFile(), lesson);
      EXPECT_EQ(viewer->pptPage->text(), "1/4");
    }
    if (!c.reads) {
      EXPECT_NE(screen().find(PPTViewController::kCannotOpenText), std::string::npos) << screen();
      EXPECT_NE(screen().find("page 1 (the saved notes cannot be read), viewing"), std::string::npos) << screen();
      loop().runFor(ShowManager::kTextDuration);
    }
    if (c.savedMeanwhile) ASSERT_TRUE(base::files::writeFileAtomically(copy, found));

    ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
    ASSERT_TRUE(stroke({{40, 60}, {80, 60}, {120, 60}, {160, 60}})) << ui().lastError();
    ASSERT_TRUE(ui().tap("@save"));
    ASSERT_TRUE(waitFor([&] { return overlayText() != PPTViewController::kSavingText; }));
    EXPECT_EQ(overlayText(), "");
    EXPECT_NE(screen().find("page 1 (the copy with the saved notes), viewing, 0 strokes, 1 more stroke saved"),
              std::string::npos)
        << screen();
    const double scale = viewer->pptView->frame().width() / viewer->pptView->page->width();
    pdf::Bitmap page = pagePixels(copy, 1);
    EXPECT_EQ(pdftest::pixel(page, static_cast<int>(100 / scale), static_cast<int>(60 / scale)), Rgb(255, 0, 0));
    if (c.reads) {
      EXPECT_EQ(base::files::listDirectory(folder), std::vector<std::string>{"1.pdf"});
      if (std::string(c.file) == "notes-whole.pdf") {
        EXPECT_EQ(pdftest::pixel(page, 200, 150), Rgb(0, 255, 0)) << "the notes saved before are gone";
      }
    } else {
      EXPECT_TRUE(base::files::readFile(folder + "/" + c.aside) == found) << "the notes that did not read are lost";
      EXPECT_NE(pdftest::pixel(page, 200, 150), Rgb(0, 255, 0));
      std::vector<std::string> expected{"1.pdf", "1.unreadable.pdf"};
      if (c.setAsideBefore) {
        expected.insert(expected.begin() + 1, "1.unreadable-2.pdf");
        EXPECT_EQ(base::files::readFile(folder + "/1.unreadable.pdf"), "earlier notes");
      }
      EXPECT_EQ(base::files::listDirectory(folder), expected);
    }
    ASSERT_TRUE(ui().tap("@goBack")) << ui().lastError();
    ui().settle();
  }
}

// Something other than a file at the copy's name: a folder (with notes in
// it), a link to notes elsewhere, a link that leads nowhere. Nothing is
// read through it: the lesson's file shows, with the
// word unreadable notes get; the save sets it aside as such notes are, the
// folder with what it holds and the link as the link, and writes the copy.
// Nothing where a link leads is read, written or removed.
TEST_F(PdfViewerTest, AFolderOrALinkAtTheCopysNameIsSetAsideAndNeverFollowed) {
  const std::string elsewhere = root() + "/elsewhere";
  const std::string notes = *base::files::readFile(testsupport::fixturePath("pdf/damaged/notes-whole.pdf"));
  struct Case {
    const char* name;
    std::function<void(const std::string& copy)> plant;
    const char* aside;  // what the save leaves there, "" when nothing is set aside
  };
  const Case cases[] = {
      {"a folder with notes in it",
       [&](const std::string& copy) {
         ASSERT_TRUE(base::files::createDirectories(copy));
         ASSERT_TRUE(base::files::writeFileAtomically(copy + "/kept.pdf", notes));
       },
       "1.unreadable.pdf"},
      {"a link to notes elsewhere",
       [&](const std::string& copy) { ASSERT_EQ(::symlink((elsewhere + "/notes.pdf").c_str(), copy.c_str()), 0); },
       "1.unreadable.pdf"},
      {"a link that leads nowhere",
       [&](const std::string& copy) { ASSERT_EQ(::symlink((elsewhere + "/none.pdf").c_str(), copy.c_str()), 0); },
       "1.unreadable.pdf"},
  };
  int course = 3200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::files::removeAll(elsewhere));
    ASSERT_TRUE(base::files::createDirectories(elsewhere));
    ASSERT_TRUE(base::files::writeFileAtomically(elsewhere + "/notes.pdf", notes));
    const std::string id = std::to_string(++course);
    const std::string lesson = lessonFile(id, "sco01");
    const std::string copy = annotatedCopy(id, "sco01"), folder = base::files::parentPath(copy);
    ASSERT_TRUE(base::files::createDirectories(folder));
    c.plant(copy);

    auto viewer = present(lesson);
    EXPECT_EQ(viewer->pptView->shownFile(), lesson);
    EXPECT_NE(screen().find(PPTViewController::kCannotOpenText), std::string::npos) << screen();
    EXPECT_NE(screen().find("page 1 (the saved notes cannot be read), viewing"), std::string::npos) << screen();
    loop().runFor(ShowManager::kTextDuration);

    ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
    ASSERT_TRUE(stroke({{40, 60}, {80, 60}, {120, 60}, {160, 60}})) << ui().lastError();
    ASSERT_TRUE(ui().tap("@save"));
    ASSERT_TRUE(waitFor([&] { return overlayText() != PPTViewController::kSavingText; }));
    EXPECT_EQ(overlayText(), "");
    struct stat st {};
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the copy is a file of its own";
    EXPECT_EQ(base::files::listDirectory(folder), (std::vector<std::string>{"1.pdf", c.aside}));
    const std::string aside = folder + "/" + c.aside;
    if (base::files::isDirectory(aside)) {
      EXPECT_EQ(base::files::readFile(aside + "/kept.pdf"), notes) << "the folder's notes were deleted";
    } else {
      ASSERT_EQ(::lstat(aside.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is set aside as it stands";
    }
    EXPECT_EQ(base::files::readFile(elsewhere + "/notes.pdf"), notes) << "written through the link";
    EXPECT_EQ(base::files::listDirectory(elsewhere), std::vector<std::string>{"notes.pdf"});
    ASSERT_TRUE(ui().tap("@goBack")) << ui().lastError();
    ui().settle();
  }
}

// A document outside the lessons has its copy in the folder every such
// document shares, where a name made to set it aside could be another's:
// its unreadable notes are neither set aside nor written over.
TEST_F(PdfViewerTest, UnreadableNotesOfADocumentOutsideTheLessonsAreKeptAndTheSaveFails) {
  const std::string document = root() + "/file/rules.pdf", copy = root() + "/resource/rules.pdf";
  ASSERT_TRUE(base::files::createDirectories(root() + "/file"));
  ASSERT_TRUE(base::files::copyFile(pdftest::lessonPdf(), document));
  const std::string found = *base::files::readFile(testsupport::fixturePath("pdf/damaged/notes-cut.pdf"));
  ASSERT_TRUE(base::files::writeFileAtomically(copy, found));
  auto viewer = present(document);
  EXPECT_EQ(overlayText(), PPTViewController::kCannotOpenText);
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(stroke({{40, 60}, {80, 60}, {120, 60}})) << ui().lastError();
  ASSERT_TRUE(ui().tap("@save"));
  ASSERT_TRUE(waitFor([&] { return overlayText() != PPTViewController::kSavingText; }));
  EXPECT_EQ(overlayText(), PPTViewController::kSaveFailedText);
  EXPECT_TRUE(viewer->edit->isSelected());
  EXPECT_TRUE(base::files::readFile(copy) == found) << "the notes that did not read were written over";
  EXPECT_EQ(base::files::listDirectory(root() + "/resource"), std::vector<std::string>{"rules.pdf"});
}

// One save at a time, by the viewer's own state: here its "保存中..." is
// not shown (an overlay of the screen below is up), yet while it writes the
// edit button takes no tap, so no second save is built from the page shown
// before the first ended (put over the copy last, it would lose the strokes
// the first saved). Once written, the next save keeps both.
TEST_F(PdfViewerTest, WhileASaveWritesNoOtherStartsEvenWithoutItsOverlay) {
  auto viewer = present(lessonFile("1003", "sco01"));  // page 1 (400 x 300) at its natural size
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(stroke({{20, 60}, {60, 60}, {100, 60}, {140, 60}})) << ui().lastError();
  {
    // A pen put down on a spinner draws nothing, and says so.
    auto cover = ui::StatusOverlayView::showAddedTo(viewer->view()->window(), false);
    cover->labelText = "加载中,请稍后...";
    EXPECT_FALSE(stroke({{20, 180}, {60, 180}, {100, 180}, {140, 180}}));
    EXPECT_NE(ui().lastError().find("is covered by overlay spinner \"加载中,请稍后...\""), std::string::npos)
        << ui().lastError();
    cover->hide(false);
  }
  const ShowManager::Ticket below = ShowManager::sharedManager().showWithInfo("加载中,请稍后...", base().view());
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  EXPECT_EQ(overlayText(), "加载中,请稍后...") << "the save's overlay was shown after all";
  // The save's end has not been taken on the main loop yet.
  EXPECT_FALSE(viewer->edit->isEnabled());
  EXPECT_NE(lineOf("button @edit").find("(disabled)"), std::string::npos) << screen();
  ui().tap("@edit");
  EXPECT_FALSE(viewer->edit->isSelected()) << "edit mode began while the save writes";
  EXPECT_FALSE(stroke({{20, 120}, {60, 120}, {100, 120}, {140, 120}}));
  viewer->doSave();
  ASSERT_TRUE(waitForRest());
  ShowManager::sharedManager().dismiss(below);
  EXPECT_TRUE(viewer->edit->isEnabled());
  EXPECT_NE(screen().find("page 1 (the copy with the saved notes), viewing, 0 strokes, 1 more stroke saved"),
            std::string::npos)
      << screen();

  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(stroke({{20, 120}, {60, 120}, {100, 120}, {140, 120}})) << ui().lastError();
  ASSERT_TRUE(ui().tap("@save"));
  EXPECT_EQ(overlayText(), PPTViewController::kSavingText);
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  EXPECT_NE(screen().find("viewing, 0 strokes, 1 more stroke saved"), std::string::npos) << screen();
  pdf::Bitmap page = pagePixels(annotatedCopy("1003", "sco01"), 1);
  for (int y : {60, 120}) EXPECT_EQ(pdftest::pixel(page, 80, y), Rgb(255, 0, 0)) << "the stroke at " << y << " is gone";
}

// Two viewers of a lesson, the first left while its save writes: the second
// does not save over the copy before it is written (it says so and keeps
// its strokes in edit mode), and once it is, saves over the copy the first
// wrote, though it opened the lesson's own file: both notes stay.
TEST_F(PdfViewerTest, AViewerOpenedWhileALeftOnesSaveWritesSavesOverWhatThatOneWrote) {
  const std::string lesson = lessonFile("1003", "sco01");  // page 1 (400 x 300) at its natural size
  auto line = [&](double y) { return stroke({{20, y}, {60, y}, {100, y}, {140, y}}); };
  auto first = present(lesson);
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(line(60)) << ui().lastError();
  std::shared_ptr<PPTViewController> second;
  {
    testsupport::HeldPool pool(app().ctx());
    ASSERT_TRUE(pool.holding());
    ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
    first->goBack();
    ui().settle();
    second = present(lesson);
    EXPECT_EQ(second->pptView->shownFile(), lesson) << "no copy was written yet";
    ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
    ASSERT_TRUE(line(120)) << ui().lastError();
    EXPECT_FALSE(ui().tap("@save"));
    EXPECT_NE(ui().lastError().find("not saved: notes of this lesson"), std::string::npos) << ui().lastError();
    EXPECT_EQ(overlayText(), PPTViewController::kSaveWaitText);
    EXPECT_TRUE(second->edit->isSelected()) << "edit mode left";
  }
  ASSERT_TRUE(waitForRest());
  loop().runFor(ShowManager::kTextDuration);  // the text goes
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText().empty() && !second->pptView->isSaving(); }));
  pdf::Bitmap page = pagePixels(annotatedCopy("1003", "sco01"), 1);
  for (int y : {60, 120}) EXPECT_EQ(pdftest::pixel(page, 80, y), Rgb(255, 0, 0)) << "the stroke at " << y << " is gone";
}

// The home on a small disk of its own, so that it can be filled.
class PdfNotesSaveFailureTest : public PdfViewerTest {
 protected:
  void SetUp() override {
    disk_ = std::make_unique<testsupport::SmallFileSystem>(4 << 20);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->why();
    homeFolder_ = disk_->path() + "/home";
    ASSERT_TRUE(base::files::createDirectories(homeFolder_));
    PdfViewerTest::SetUp();
  }
  // A pen stroke across page 1 (shown at its own size) at height y.
  bool line(double y) { return stroke({{20, y}, {60, y}, {100, y}, {140, y}}); }
  bool saved() {
    if (!ui().tap("@save")) return false;
    return waitFor([&] { return overlayText() != PPTViewController::kSavingText; });
  }
  static bool red(const pdf::Bitmap& b, int x, int y) { return pdftest::pixel(b, x, y) == Rgb(255, 0, 0); }

  std::unique_ptr<testsupport::SmallFileSystem> disk_;
};

TEST_F(PdfNotesSaveFailureTest, AFailedSaveKeepsTheEarlierCopyAndTheStrokesInEditModeAndSaysWhy) {
  struct Case {
    const char* name;
    const char* course;
    const char* message;
    // Makes the next save of the course's copy fail; answers what undoes it.
    std::function<std::function<void()>(const std::string& course)> fault;
  };
  const Case cases[] = {
      {"full disk", "2001", "存储空间不足",
       [this](const std::string&) {
         EXPECT_TRUE(disk_->fill());
         return std::function<void()>([this] { disk_->unfill(); });
       }},
      {"read-only folder", "2002", "保存失败",
       [this](const std::string& course) {
         auto frozen = std::make_shared<testsupport::ReadOnlyFolder>(root() + "/resource/" + course + "/sco01");
         EXPECT_TRUE(frozen->mounted()) << frozen->why();
         return std::function<void()>([frozen]() mutable { frozen.reset(); });
       }},
      {"planted link", "2003", "保存失败",
       [this](const std::string& course) {
         // The course's copies moved away, a link in their place: the copy
         // still reads through it, but nothing is written past it.
         const std::string folder = root() + "/resource/" + course, moved = folder + "-moved";
         std::filesystem::rename(folder, moved);
         std::filesystem::create_directory_symlink(course + "-moved", folder);
         return std::function<void()>([folder, moved] {
           std::filesystem::remove(folder);
           std::filesystem::rename(moved, folder);
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto viewer = present(lessonFile(c.course, "sco01"));
    ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
    ASSERT_TRUE(line(60)) << ui().lastError();
    ASSERT_TRUE(saved());
    const std::string copy = annotatedCopy(c.course, "sco01");
    const auto earlier = base::files::readFile(copy);
    ASSERT_TRUE(earlier && !earlier->empty());

    ASSERT_TRUE(ui().tap("@edit"));
    ASSERT_TRUE(line(120));
    ASSERT_TRUE(line(180));
    std::function<void()> undo = c.fault(c.course);
    ASSERT_TRUE(ui().tap("@save"));
    // A page turned while the save runs takes the strokes along only if
    // they were saved.
    ASSERT_TRUE(ui().swipe(viewer->view().get(), ui::SwipeLeft)) << ui().lastError();
    EXPECT_EQ(viewer->pptView->pageNumber, 2);
    ASSERT_TRUE(waitFor([&] { return overlayText() != PPTViewController::kSavingText; }));
    EXPECT_EQ(overlayText(), c.message);
    EXPECT_TRUE(viewer->edit->isSelected()) << "back in edit mode";
    EXPECT_NE(screen().find("page 1 (the copy with the saved notes), editing, 2 strokes\n"), std::string::npos)
        << screen();
    EXPECT_EQ(base::files::readFile(copy), earlier) << "the copy saved before was touched";
    EXPECT_EQ(base::files::listDirectory(base::files::parentPath(copy)), std::vector<std::string>{"1.pdf"})
        << "a working file was left";

    // The cause gone, the same strokes save over the earlier notes.
    undo();
    loop().runFor(ShowManager::kTextDuration + 0.5);
    ASSERT_TRUE(saved());
    EXPECT_EQ(overlayText(), "");
    EXPECT_NE(screen().find("page 1 (the copy with the saved notes), viewing, 0 strokes, 2 more strokes saved"),
              std::string::npos)
        << screen();
    pdf::Bitmap page = pagePixels(copy, 1);
    for (int y : {60, 120, 180}) EXPECT_TRUE(red(page, 80, y)) << y;

    ASSERT_TRUE(ui().tap("@goBack"));
    ui().settle();
  }
}

}  // namespace
