// Both PDF writers (a new document, a copy with drawing over its pages) put
// their bytes through a checked working file: a disk that fills up fails
// the write, says it was the lack of room and leaves the file written
// before as it was; so does a file system that finds itself full only when
// the file is flushed.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>

#include "platform/base/Files.h"
#include "platform/pdf/OverlayCopy.h"
#include "platform/pdf/Writer.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/ChildProcess.h"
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

// The folder the flush child writes in, from the test that runs it.
constexpr const char* kFlushChildVariable = "ORVANE_PDF_FLUSH_CHILD";

// A network file system or a quota may take every write and find itself
// full only when the data goes out, at the flush (fsync answers ENOSPC or
// EDQUOT). strace makes every flush of a child process fail so; the child
// (PdfFlushChild below) writes with both writers.
TEST(PdfOutputFileTest, AFlushThatFindsTheDiskFullFailsTheWriteAsTheLackOfRoom) {
  if (!testsupport::ChildProcess::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  testsupport::TempDir work;
  for (const auto& c : kWriters) {
    const std::string folder = work.path() + "/" + c.name;
    ASSERT_TRUE(base::files::createDirectories(folder));
    ASSERT_TRUE(base::files::copyFile(pdftest::lessonPdf(), folder + "/1.pdf"));
  }
  for (const char* error : {"ENOSPC", "EDQUOT"}) {
    SCOPED_TRACE(error);
    auto child = testsupport::ChildProcess::runTraced(
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
         std::string("inject=fsync,fdatasync:error=") + error},
        "PdfFlushChild.*", {std::string(kFlushChildVariable) + "=" + work.path()});
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[       OK ]"), std::string::npos) << child.out;
    for (const auto& c : kWriters) {
      const std::string folder = work.path() + "/" + c.name;
      EXPECT_EQ(base::files::readFile(folder + "/1.pdf"), base::files::readFile(pdftest::lessonPdf())) << c.name;
      EXPECT_EQ(base::files::listDirectory(folder), std::vector<std::string>{"1.pdf"}) << "a working file was left";
    }
  }
}

TEST(PdfFlushChild, EveryFlushFailsForLackOfRoom) {
  const char* work = std::getenv(kFlushChildVariable);
  if (!work) GTEST_SKIP() << "run by PdfOutputFileTest only";
  for (const auto& c : kWriters) {
    SCOPED_TRACE(c.name);
    bool outOfSpace = false;
    EXPECT_FALSE(c.write(std::string(work) + "/" + c.name + "/1.pdf", outOfSpace)) << "a flush that failed succeeded";
    EXPECT_TRUE(outOfSpace) << "not told as the lack of room";
  }
}

}  // namespace
