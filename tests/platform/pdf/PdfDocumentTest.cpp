// Reading PDF documents (boxes, /Rotate, pages drawn upright into pixels)
// and writing new ones, against the hand-made fixture whose every box is
// known (tests/fixtures/pdf/make_pdf.py).

#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "platform/pdf/Writer.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace {

using pdf::Box;
using pdftest::Rgb;

TEST(PdfDocumentTest, BoxesAndRotationOfEachPage) {
  auto doc = pdf::Document::open(pdftest::lessonPdf());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 4);
  struct Case {
    Box media, crop;
    int rotation;
    Box pageRect;
  };
  // Page 3 has landscape boxes turned by /Rotate 90, so it reads as 300 by 400; page 4 crops a 500
  // by 400 media box, and its page rect is the crop box.
  const Case cases[] = {
      {{0, 0, 400, 300}, {0, 0, 400, 300}, 0, {0, 0, 400, 300}},
      {{0, 0, 300, 400}, {0, 0, 300, 400}, 0, {0, 0, 300, 400}},
      {{0, 0, 400, 300}, {0, 0, 400, 300}, 90, {0, 0, 300, 400}},
      {{0, 0, 500, 400}, {50, 50, 400, 300}, 0, {50, 50, 400, 300}},
  };
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const Case& c = cases[n - 1];
    auto page = doc->page(n);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->number(), n);
    EXPECT_EQ(page->documentName(), "lesson.pdf");
    EXPECT_EQ(page->mediaBox(), c.media);
    EXPECT_EQ(page->cropBox(), c.crop);
    EXPECT_EQ(page->rotation(), c.rotation);
    EXPECT_EQ(page->pageRect(), c.pageRect);
    EXPECT_EQ(page->width(), c.pageRect.width);
    EXPECT_EQ(page->height(), c.pageRect.height);
  }
  // Pages are numbered from 1, so 0 and one past the count give no page.
  EXPECT_EQ(doc->page(0), nullptr);
  EXPECT_EQ(doc->page(5), nullptr);
}

TEST(PdfDocumentTest, MissingEmptyAndBrokenFilesDoNotOpen) {
  testsupport::TempDir dir;
  // The whole fixture is read so that its first 12 bytes can serve as a truncated file.
  std::string whole = base::files::readFile(pdftest::lessonPdf()).value_or("");
  ASSERT_FALSE(whole.empty());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.pdf", ""},
      {"text.pdf", "this is not a PDF document\n"},
      {"head.pdf", whole.substr(0, 12)},
  };
  EXPECT_EQ(pdf::Document::open(dir.path() + "/missing.pdf"), nullptr);
  // A directory path does not open either.
  EXPECT_EQ(pdf::Document::open(dir.path()), nullptr);
  for (const auto& c : cases) {
    std::string path = dir.path() + "/" + c.name;
    ASSERT_TRUE(base::files::writeFileAtomically(path, c.bytes));
    EXPECT_EQ(pdf::Document::open(path), nullptr) << c.name;
  }
}

TEST(PdfDocumentTest, PagesAreDrawnAsRead) {
  // Red marks each page's reading top left and blue its bottom right,
  // whatever the page's own orientation and crop.
  auto doc = pdf::Document::open(pdftest::lessonPdf());
  ASSERT_TRUE(doc);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto page = doc->page(n);
    // Scale 1 is one pixel per point; 150/72 gives 150 pixels per inch at 72 points per inch.
    for (double scale : {1.0, 150.0 / 72}) {
      pdf::Bitmap b = page->renderBitmap(scale);
      // Sizes round up: a 400 point width at 150/72 is 833.33, so 834 pixels.
      ASSERT_EQ(b.width, static_cast<int>(std::ceil(page->width() * scale)));
      ASSERT_EQ(b.height, static_cast<int>(std::ceil(page->height() * scale)));
      // The marks are probed 10 points in from the corners; at 150/72 that is 20 pixels after
      // truncation.
      int edge = static_cast<int>(10 * scale);
      EXPECT_EQ(pdftest::pixel(b, edge, edge), Rgb(255, 0, 0));
      EXPECT_EQ(pdftest::pixel(b, b.width - edge, b.height - edge), Rgb(0, 0, 255));
      // The top right corner is not red, so red is confined to the reading top left rather than
      // flooding the page.
      EXPECT_NE(pdftest::pixel(b, b.width - edge, edge), Rgb(255, 0, 0));
    }
  }
}

class PdfWriterTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(PdfWriterTest, WritesPagesOfTheirOwnSizesWithVectorStrokes) {
  std::string path = dir_.path() + "/out.pdf";
  pdf::Writer out(path);
  // beginPage returns the drawing context for a 200 by 100 page.
  cairo_t* cr = out.beginPage(200, 100);
  ASSERT_NE(cr, nullptr);
  cairo_set_source_rgb(cr, 0, 0.5, 0);
  cairo_set_line_width(cr, 6);
  cairo_move_to(cr, 20, 50);
  cairo_line_to(cr, 180, 50);
  cairo_stroke(cr);
  // Starting a second page closes the first, so its stroke belongs to page 1.
  ASSERT_NE(out.beginPage(100, 300), nullptr);  // ends the first page
  // The target appears only when finish writes the whole file.
  EXPECT_FALSE(base::files::exists(path)) << "visible before it is whole";
  ASSERT_TRUE(out.finish()) << out.error();
  EXPECT_EQ(out.pageCount(), 2);

  auto doc = pdf::Document::open(path);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 2);
  EXPECT_EQ(doc->page(1)->pageRect(), (Box{0, 0, 200, 100}));
  EXPECT_EQ(doc->page(2)->pageRect(), (Box{0, 0, 100, 300}));
  pdf::Bitmap b = doc->page(1)->renderBitmap(1);
  // A green of 0.5 renders as 128; the line is 6 wide centred on y 50, so y 20 stays white.
  EXPECT_EQ(pdftest::pixel(b, 100, 50), Rgb(0, 128, 0));
  EXPECT_EQ(pdftest::pixel(b, 100, 20), Rgb(255, 255, 255));
  EXPECT_TRUE(pdftest::checkedByQpdf(path));
  // Only out.pdf remains in the folder.
  EXPECT_EQ(base::files::listDirectory(dir_.path()).size(), 1u) << "a temporary file was left";
}

TEST_F(PdfWriterTest, AFailedOrAbandonedWriteLeavesTheOldFile) {
  std::string path = dir_.path() + "/notes.pdf";
  ASSERT_TRUE(base::files::copyFile(pdftest::lessonPdf(), path));
  std::string before = base::files::readFile(path).value_or("");
  {
    // The writer is destroyed without finish, so nothing replaces the old file.
    pdf::Writer abandoned(path);
    ASSERT_NE(abandoned.beginPage(100, 100), nullptr);
  }
  {
    pdf::Writer empty(path);
    EXPECT_FALSE(empty.finish()) << "a document without pages was written";
  }
  EXPECT_EQ(base::files::readFile(path).value_or(""), before);
  EXPECT_EQ(base::files::listDirectory(dir_.path()).size(), 1u) << "a temporary file was left";

  // The target's folder does not exist, so the writer is not ok, gives no drawing context and
  // cannot finish.
  pdf::Writer nowhere(dir_.path() + "/no/such/folder/notes.pdf");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.beginPage(100, 100), nullptr);
  EXPECT_FALSE(nowhere.finish());
}

}  // namespace
