// Both PDF writers (a new document, a copy with drawing over its pages) put
// their bytes through a checked working file: a disk that fills up fails
// the write, says it was the lack of room and leaves the file written
// before as it was.

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>

#include "platform/base/Files.h"
#include "platform/pdf/OverlayCopy.h"
#include "platform/pdf/Writer.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

struct WriterCase {
  const char* name;
  // Writes `target` anew; answers whether it was written, and whether a
  // failure was the lack of room.
  std::function<bool(const std::string& target, bool& outOfSpace)> write;
};

void greenLine(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 20, 20);
  cairo_line_to(cr, 180, 20);
  cairo_stroke(cr);
}

const WriterCase kWriters[] = {
    {"new document",
     [](const std::string& target, bool& outOfSpace) {
       pdf::Writer out(target);
       if (cairo_t* cr = out.beginPage(200, 100)) greenLine(cr);
       const bool written = out.finish();
       outOfSpace = out.outOfSpace();
       return written;
     }},
    {"copy with drawing",
     [](const std::string& target, bool& outOfSpace) {
       pdf::OverlayCopy copy(pdftest::lessonPdf(), target);
       if (cairo_t* cr = copy.beginOverlay(1)) greenLine(cr);
       const bool written = copy.finish();
       outOfSpace = copy.outOfSpace();
       return written;
     }},
};

TEST(PdfOutputFileTest, OnAFullDiskTheWriteFailsAndTheFileWrittenBeforeStays) {
  testsupport::SmallFileSystem disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string folder = disk.path() + "/notes", target = folder + "/1.pdf";
  ASSERT_TRUE(base::files::createDirectories(folder));
  for (const auto& c : kWriters) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::files::copyFile(pdftest::lessonPdf(), target));
    const auto before = base::files::readFile(target);
    ASSERT_TRUE(disk.fill());
    bool outOfSpace = false;
    EXPECT_FALSE(c.write(target, outOfSpace)) << "a write on a full disk succeeded";
    EXPECT_TRUE(outOfSpace);
    EXPECT_EQ(base::files::readFile(target), before);
    EXPECT_EQ(base::files::listDirectory(folder), std::vector<std::string>{"1.pdf"}) << "a working file was left";
    disk.unfill();
    EXPECT_TRUE(c.write(target, outOfSpace)) << "with room again";
  }
}

}  // namespace
