// Copies of a PDF file with drawing laid over chosen pages, against the
// fixture whose boxes, rotation and corner marks are known: the drawing
// lands where it was drawn on the page as read (turned and cropped pages
// included), every page keeps its boxes and marks, and the target is
// replaced only by a whole copy.

#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "platform/pdf/OverlayCopy.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/TestApp.h"

namespace {

using pdf::Box;
using pdftest::Rgb;

// A green square 10 points wide at (x, y) of the page as read.
void greenSquare(cairo_t* cr, double x, double y) {
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, x, y, 10, 10);
  cairo_fill(cr);
}

class PdfOverlayCopyTest : public ::testing::Test {
 protected:
  std::string copyOfFixture(const std::string& name) {
    std::string path = dir_.path() + "/" + name;
    EXPECT_TRUE(base::files::copyFile(pdftest::lessonPdf(), path));
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(PdfOverlayCopyTest, DrawingLandsWhereDrawnOnEveryKindOfPageAndTheRestIsKept) {
  std::string target = dir_.path() + "/annotated.pdf";
  pdf::OverlayCopy copy(pdftest::lessonPdf(), target);
  ASSERT_TRUE(copy.ok()) << copy.error();
  ASSERT_EQ(copy.pageCount(), 4);
  auto original = pdf::Document::open(pdftest::lessonPdf());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(copy.readingBox(n), original->page(n)->pageRect()) << n;
    // Near the reading top left, and a second square near its bottom right.
    cairo_t* cr = copy.beginOverlay(n);
    ASSERT_NE(cr, nullptr) << n;
    greenSquare(cr, 30, 40);
    Box r = copy.readingBox(n);
    greenSquare(cr, r.width - 60, r.height - 50);
  }
  EXPECT_FALSE(base::files::exists(target)) << "visible before it is whole";
  ASSERT_TRUE(copy.finish()) << copy.error();

  auto doc = pdf::Document::open(target);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto page = doc->page(n);
    auto before = original->page(n);
    EXPECT_EQ(page->mediaBox(), before->mediaBox());
    EXPECT_EQ(page->cropBox(), before->cropBox());
    EXPECT_EQ(page->rotation(), before->rotation());
    pdf::Bitmap b = page->renderBitmap(1);
    EXPECT_EQ(pdftest::pixel(b, 35, 45), Rgb(0, 255, 0));
    EXPECT_EQ(pdftest::pixel(b, b.width - 55, b.height - 45), Rgb(0, 255, 0));
    // The page's own marks stay, and nothing green lies elsewhere.
    EXPECT_EQ(pdftest::pixel(b, 10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(pdftest::pixel(b, b.width - 10, b.height - 10), Rgb(0, 0, 255));
    EXPECT_NE(pdftest::pixel(b, 45, 35), Rgb(0, 255, 0));
    EXPECT_NE(pdftest::pixel(b, b.width - 35, 45), Rgb(0, 255, 0));
  }
  EXPECT_TRUE(pdftest::checkedByQpdf(target));
  // An independent reader sees the same.
  pdf::Bitmap rotated = pdftest::pdftoppm(target, 3, dir_.path());
  if (rotated.width > 0) {
    EXPECT_EQ(rotated.width, 300);
    EXPECT_EQ(pdftest::pixel(rotated, 35, 45), Rgb(0, 255, 0));
  }
}

// Damaged boxes, at letter size and at A4: a crop box that is empty, too
// wide or not numbers, a media box that is empty, short or missing (taken
// from the page tree, else letter-sized); and odd turns: a /Rotate that is
// no multiple of 90, not a whole number or not a number at all (the page
// tree's counts), or beyond a turn. The copy reads each page as the page
// reader shows it, and its drawing lands where it was drawn there.
TEST_F(PdfOverlayCopyTest, EveryPageIsReadAsThePageReaderShowsItWhateverItsBoxes) {
  const std::string damaged = testsupport::fixturePath("pdf/damaged/");
  for (const char* name : {"letter-bad-cropbox.pdf", "a4-bad-cropbox.pdf", "letter-no-mediabox.pdf",
                           "a4-no-mediabox.pdf", "no-mediabox-anywhere.pdf", "notes-zero-boxes.pdf",
                           "odd-rotate.pdf"}) {
    SCOPED_TRACE(name);
    auto original = pdf::Document::open(damaged + name);
    ASSERT_TRUE(original);
    const std::string target = dir_.path() + "/" + name;
    pdf::OverlayCopy copy(damaged + name, target);
    ASSERT_TRUE(copy.ok()) << copy.error();
    ASSERT_EQ(copy.pageCount(), original->pageCount());
    for (int n = 1; n <= copy.pageCount(); ++n) {
      SCOPED_TRACE(n);
      const Box shown = original->page(n)->pageRect();
      ASSERT_FALSE(shown.isEmpty());
      EXPECT_EQ(copy.readingBox(n), shown);
      cairo_t* cr = copy.beginOverlay(n);
      ASSERT_NE(cr, nullptr);
      greenSquare(cr, shown.width - 60, shown.height - 50);
    }
    ASSERT_TRUE(copy.finish()) << copy.error();
    auto doc = pdf::Document::open(target);
    ASSERT_TRUE(doc);
    for (int n = 1; n <= doc->pageCount(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(doc->page(n)->pageRect(), original->page(n)->pageRect());
      pdf::Bitmap b = doc->page(n)->renderBitmap(1);
      EXPECT_EQ(pdftest::pixel(b, b.width - 55, b.height - 45), Rgb(0, 255, 0));
      EXPECT_NE(pdftest::pixel(b, b.width - 65, b.height - 45), Rgb(0, 255, 0));
    }
  }
}

TEST_F(PdfOverlayCopyTest, PagesWithoutDrawingAreCopiedUnchanged) {
  std::string target = dir_.path() + "/copy.pdf";
  pdf::OverlayCopy copy(pdftest::lessonPdf(), target);
  greenSquare(copy.beginOverlay(2), 30, 40);
  ASSERT_TRUE(copy.finish()) << copy.error();
  auto doc = pdf::Document::open(target);
  auto original = pdf::Document::open(pdftest::lessonPdf());
  ASSERT_TRUE(doc);
  for (int n : {1, 3, 4}) {
    SCOPED_TRACE(n);
    pdf::Bitmap a = doc->page(n)->renderBitmap(1), b = original->page(n)->renderBitmap(1);
    EXPECT_EQ(a.rgb, b.rgb);
  }
  EXPECT_EQ(pdftest::pixel(doc->page(2)->renderBitmap(1), 35, 45), Rgb(0, 255, 0));
}

TEST_F(PdfOverlayCopyTest, ACopyOverItsOwnSourceKeepsTheEarlierDrawing) {
  std::string path = copyOfFixture("notes.pdf");
  {
    pdf::OverlayCopy first(path, path);
    greenSquare(first.beginOverlay(1), 30, 40);
    ASSERT_TRUE(first.finish()) << first.error();
  }
  {
    pdf::OverlayCopy second(path, path);
    greenSquare(second.beginOverlay(1), 100, 40);
    greenSquare(second.beginOverlay(1), 200, 40);  // a second layer on one page
    ASSERT_TRUE(second.finish()) << second.error();
  }
  auto doc = pdf::Document::open(path);
  ASSERT_TRUE(doc);
  pdf::Bitmap b = doc->page(1)->renderBitmap(1);
  for (int x : {35, 105, 205}) EXPECT_EQ(pdftest::pixel(b, x, 45), Rgb(0, 255, 0)) << x;
  EXPECT_TRUE(pdftest::checkedByQpdf(path));
  EXPECT_EQ(base::files::listDirectory(dir_.path()).size(), 1u) << "a temporary file was left";
}

TEST_F(PdfOverlayCopyTest, FailuresLeaveTheTargetAsItWas) {
  std::string target = copyOfFixture("notes.pdf");
  const std::string before = base::files::readFile(target).value_or("");
  std::string junk = dir_.path() + "/junk.pdf";
  ASSERT_TRUE(base::files::writeFileAtomically(junk, "this is not a PDF document\n"));

  pdf::OverlayCopy unreadable(junk, target);
  EXPECT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.beginOverlay(1), nullptr);
  EXPECT_FALSE(unreadable.finish());

  pdf::OverlayCopy missing(dir_.path() + "/missing.pdf", target);
  EXPECT_FALSE(missing.finish());

  pdf::OverlayCopy beyond(pdftest::lessonPdf(), target);
  EXPECT_EQ(beyond.beginOverlay(5), nullptr);
  EXPECT_EQ(beyond.beginOverlay(0), nullptr);
  EXPECT_FALSE(beyond.finish()) << "a copy with a lost drawing was written";

  {
    pdf::OverlayCopy abandoned(pdftest::lessonPdf(), target);
    greenSquare(abandoned.beginOverlay(1), 30, 40);
  }
  pdf::OverlayCopy nowhere(pdftest::lessonPdf(), dir_.path() + "/no/such/folder/notes.pdf");
  EXPECT_FALSE(nowhere.finish());

  EXPECT_EQ(base::files::readFile(target).value_or(""), before);
  EXPECT_EQ(base::files::listDirectory(dir_.path()).size(), 2u) << "a temporary file was left";
}

}  // namespace
