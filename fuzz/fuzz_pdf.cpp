// The PDF readers on any bytes, as a downloaded lesson file: the document
// and its pages (boxes, turn, a small drawing of the first pages), and the
// annotated copy the viewer saves over it with a stroke on its first page.
// Neither may crash; a page's reading size is never negative.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/Log.h"
#include "platform/pdf/Document.h"
#include "study/docs/DrawingPenTool.h"
#include "study/docs/PPTDetailView.h"

namespace {

std::string scratch(const char* name) { return "/tmp/fuzz_pdf." + std::to_string(getpid()) + "." + name; }

// The run's two files, removed when it ends.
struct Scratch {
  std::string source = scratch("in.pdf"), copy = scratch("copy.pdf");
  ~Scratch() {
    std::remove(source.c_str());
    std::remove(copy.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();  // unreadable files are logged
  static const Scratch files;
  const std::string& source = files.source;
  const std::string& copy = files.copy;
  quiet->clear();
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }

  if (auto doc = pdf::Document::open(source)) {
    const int pages = doc->pageCount();
    for (int n = 1; n <= std::min(pages, 3); ++n) {
      auto page = doc->page(n);
      if (!page) continue;  // a damaged file may count pages it cannot give
      if (page->width() < 0 || page->height() < 0) __builtin_trap();
      // Small: a huge page box must not become a huge bitmap here.
      const double longest = std::max(page->width(), page->height());
      if (longest > 0) page->renderBitmap(std::min(1.0, 64.0 / longest));
    }
  }

  // The viewer's save: a pen stroke over page 1, written as the lesson's copy.
  static const auto stroke = [] {
    auto pen = std::make_shared<DrawingPenTool>();
    pen->lineColor = ui::Color::rgb(255, 0, 0);
    pen->lineWidth = 4;
    pen->lineAlpha = 1;
    pen->setInitialPoint({10, 10});
    pen->moveFromPoint({10, 10}, {40, 30});
    return pen;
  }();
  PPTDetailView::SaveSnapshot snapshot;
  snapshot.source = source;
  snapshot.target = copy;
  snapshot.root = "/tmp";
  snapshot.pageNumber = 1;
  snapshot.strokes = {stroke};
  PPTDetailView::writeAnnotatedCopy(snapshot);
  std::remove(copy.c_str());
  return 0;
}
