// The annotated copy of a PDF lesson, written for real and read back as
// pixels (and by pdftoppm and qpdf where installed): strokes land on their
// page where they were drawn, turned pages included; each lesson keeps its
// own copy; a later save builds on the copy; opening shows the copy; a
// document that does not read saves nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Touch.h"
#include "study/docs/PPTDetailView.h"
#include "tests/study/docs/DocsTestSupport.h"

namespace {

using pdftest::Rgb;

class AnnotatedCopyTest : public docstest::DocsTest {
 protected:
  // A page view on the lesson, pages shown at their own size.
  std::shared_ptr<PPTDetailView> open(const std::string& file) {
    auto view = std::make_shared<PPTDetailView>(ui::Rect{});
    view->fitArea = {1000, 1000};
    view->initPDF(file);
    view->setPdfFrame(PPTDetailView::fittedFrame(view->pdfWidth, view->pdfHeight, view->fitArea));
    view->setDrawStatus(true);
    return view;
  }
  // A horizontal stroke across the view from x0 to x1 at height y.
  void line(PPTDetailView& view, double x0, double x1, double y) {
    TiledPDFView& page = *view.pdfView;
    auto touch = std::make_shared<ui::Touch>();
    touch->view = page.shared<ui::View>();
    ui::Event e;
    e.allTouches = {touch};
    touch->location = touch->previousLocation = page.convertPointTo({x0, y}, nullptr);
    page.touchesBegan(e.allTouches, e);
    for (double x = x0 + 5; x <= x1; x += 5) {
      touch->previousLocation = touch->location;
      touch->location = page.convertPointTo({x, y}, nullptr);
      page.touchesMoved(e.allTouches, e);
    }
    page.touchesEnded(e.allTouches, e);
  }
  // Saves and waits for the reopened page; answers whether it was written.
  bool save(PPTDetailView& view) {
    std::optional<bool> written;
    view.save([&](PPTDetailView::SaveOutcome outcome) { written = outcome == PPTDetailView::SaveOutcome::Written; });
    EXPECT_TRUE(waitFor([&] { return written.has_value(); }));
    return written.value_or(false);
  }
  static bool red(const pdf::Bitmap& b, int x, int y) { return pdftest::pixel(b, x, y) == Rgb(255, 0, 0); }
};

TEST_F(AnnotatedCopyTest, StrokesLandOnTheirPageWhereDrawnAndThePageReopensWithoutThem) {
  const std::string file = lessonFile("1003", "sco01");
  auto view = open(file);
  view->setViewPage(2);  // 300 x 400, shown at its size
  line(*view, 100, 200, 150);
  ASSERT_TRUE(save(*view));

  const std::string copy = annotatedCopy("1003", "sco01");
  ASSERT_TRUE(base::files::isFile(copy));
  EXPECT_EQ(view->shownFile(), copy) << "the notes are shown from the copy";
  EXPECT_EQ(view->pageNumber, 2);
  EXPECT_TRUE(view->pdfView->penList.empty());
  pdf::Bitmap page2 = pagePixels(copy, 2);
  EXPECT_TRUE(red(page2, 150, 150));
  EXPECT_TRUE(red(page2, 150, 151)) << "4 points wide";
  EXPECT_FALSE(red(page2, 150, 140));
  EXPECT_FALSE(red(page2, 90, 150)) << "beyond the stroke's start";
  for (int n : {1, 3, 4}) EXPECT_EQ(pagePixels(copy, n).rgb, pagePixels(file, n).rgb) << "page " << n;
  EXPECT_EQ(base::files::readFile(file), base::files::readFile(pdftest::lessonPdf())) << "the lesson's file was written";
  EXPECT_TRUE(pdftest::checkedByQpdf(copy));
}

TEST_F(AnnotatedCopyTest, OnATurnedPageTheStrokeLandsAsItReads) {
  const std::string file = lessonFile("1003", "sco01");
  auto view = open(file);
  view->setViewPage(3);  // reads 300 x 400
  line(*view, 50, 250, 300);
  ASSERT_TRUE(save(*view));
  const std::string copy = annotatedCopy("1003", "sco01");
  pdf::Bitmap read = pagePixels(copy, 3);
  ASSERT_EQ(read.width, 300);
  // Across the page as it reads, not along its unturned height.
  for (int x : {60, 150, 240}) EXPECT_TRUE(red(read, x, 300)) << x;
  EXPECT_FALSE(red(read, 150, 280));
  EXPECT_FALSE(red(read, 150, 320));
  testsupport::TempDir work;
  pdf::Bitmap independent = pdftest::pdftoppm(copy, 3, work.path());
  if (independent.width > 0) {
    EXPECT_TRUE(red(independent, 150, 300));
  }
}

TEST_F(AnnotatedCopyTest, EachLessonKeepsItsOwnCopyAndLaterSavesBuildOnIt) {
  auto a = open(lessonFile("1003", "sco01"));
  line(*a, 20, 120, 100);
  ASSERT_TRUE(save(*a));
  auto b = open(lessonFile("1003", "sco02"));
  line(*b, 20, 120, 200);
  ASSERT_TRUE(save(*b));

  const std::string copyA = annotatedCopy("1003", "sco01"), copyB = annotatedCopy("1003", "sco02");
  EXPECT_TRUE(red(pagePixels(copyA, 1), 70, 100));
  EXPECT_FALSE(red(pagePixels(copyA, 1), 70, 200)) << "lesson B's note reached lesson A";
  EXPECT_TRUE(red(pagePixels(copyB, 1), 70, 200));

  // Lesson A again: it opens on its copy, and a second save keeps the first note.
  auto again = open(lessonFile("1003", "sco01"));
  EXPECT_EQ(again->shownFile(), copyA);
  line(*again, 200, 300, 250);
  ASSERT_TRUE(save(*again));
  pdf::Bitmap both = pagePixels(copyA, 1);
  EXPECT_TRUE(red(both, 70, 100));
  EXPECT_TRUE(red(both, 250, 250));
}

TEST_F(AnnotatedCopyTest, ADocumentThatDoesNotReadShowsABlackPageAndSavesNothing) {
  std::string dir = root() + "/course/1003/sco03";
  base::files::createDirectories(dir);
  ASSERT_TRUE(base::files::writeFileAtomically(dir + "/1.pdf", "not a document\n"));
  auto view = open(dir + "/1.pdf");
  EXPECT_EQ(view->pageCount, 0);
  EXPECT_EQ(view->pageNumber, 0);
  EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 1000, 1000})) << "an empty page over the screen";
  view->pdfView->setNeedsDisplay();
  EXPECT_EQ(view->pdfView->lastDrawing()->lastPage(), nullptr);
  line(*view, 20, 120, 100);
  EXPECT_TRUE(view->pdfView->penList.empty());
  bool called = false;
  view->save([&](PPTDetailView::SaveOutcome) { called = true; });
  waitForRest();
  EXPECT_FALSE(called);
  EXPECT_FALSE(base::files::exists(root() + "/resource/1003"));
}

TEST_F(AnnotatedCopyTest, ALinkPlantedInTheResourceFolderIsNeverWrittenThrough) {
  // "resource/<no>" leads outside the home: the save says it did not write,
  // and nothing lands where the link leads.
  testsupport::TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), root() + "/resource/1003");
  auto view = open(lessonFile("1003", "sco01"));
  line(*view, 20, 120, 100);
  EXPECT_FALSE(save(*view));
  EXPECT_EQ(base::files::listDirectory(outside.path()), std::vector<std::string>{});

  // A copy asked for outside the user folder is refused the same way.
  PPTDetailView::SaveSnapshot elsewhere;
  elsewhere.source = lessonFile("1003", "sco02");
  elsewhere.target = outside.path() + "/1003/sco02/1.pdf";
  elsewhere.root = root();
  elsewhere.pageNumber = 1;
  EXPECT_EQ(PPTDetailView::writeAnnotatedCopy(elsewhere), PPTDetailView::SaveOutcome::Failed);
  EXPECT_EQ(base::files::listDirectory(outside.path()), std::vector<std::string>{});
}

TEST_F(AnnotatedCopyTest, ASaveWhoseViewHasGoneOnlyWritesTheFile) {
  auto view = open(lessonFile("1003", "sco01"));
  line(*view, 20, 120, 100);
  bool called = false;
  view->save([&](PPTDetailView::SaveOutcome) { called = true; });
  view.reset();
  const std::string copy = annotatedCopy("1003", "sco01");
  ASSERT_TRUE(waitFor([&] { return base::files::isFile(copy); }));
  waitForRest();
  EXPECT_FALSE(called);
  EXPECT_TRUE(red(pagePixels(copy, 1), 70, 100));
}

TEST(AnnotatedCopyPathTest, ALessonsCopyKeepsItsCourseAndLessonFolders) {
  testsupport::TestApp::Options o;
  o.withServer = false;
  testsupport::TestApp app(o);
  EXPECT_EQ(PPTDetailView::annotatedCopyPath("/x/1.pdf"), "") << "no user folder";
  ASSERT_TRUE(FileManager::sharedManager().createAllDirectory(docstest::kUserID));
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  const std::pair<std::string, std::string> cases[] = {
      {root + "/course/1003/sco01/1.pdf", root + "/resource/1003/sco01/1.pdf"},
      {root + "/course/1003/sco02/1.pdf", root + "/resource/1003/sco02/1.pdf"},
      {"/elsewhere/guide.pdf", root + "/resource/guide.pdf"},
      {root + "/course/../../etc/1.pdf", root + "/resource/1.pdf"},
      {"", ""},
  };
  for (const auto& [lesson, copy] : cases) EXPECT_EQ(PPTDetailView::annotatedCopyPath(lesson), copy) << lesson;
}

}  // namespace
