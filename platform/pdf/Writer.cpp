#include "platform/pdf/Writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <atomic>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace pdf {

namespace {
std::atomic<unsigned> gSerial{0};
}

std::string Writer::temporaryPathFor(const std::string& path) {
  std::string dir = base::files::parentPath(path);
  if (dir.empty()) dir = ".";
  return base::files::join(dir, "." + base::files::lastComponent(path) + base::files::stagingMark("part") +
                                    std::to_string(gSerial.fetch_add(1)));
}

Writer::Writer(std::string path) : path_(std::move(path)) {
  temporary_ = temporaryPathFor(path_);
  // The size of each page is set when it begins.
  surface_ = cairo_pdf_surface_create(temporary_.c_str(), 1, 1);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("cannot write ") + path_ + ": " + cairo_status_to_string(cairo_surface_status(surface_)));
  }
}

Writer::~Writer() {
  if (page_) cairo_destroy(page_);
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  if (!finished_) base::files::removeAll(temporary_);
}

void Writer::fail(const std::string& why) {
  if (error_.empty()) {
    error_ = why;
    base::log::format("pdf: %s", why.c_str());
  }
}

cairo_t* Writer::beginPage(double width, double height) {
  endPage();
  if (!ok() || finished_) return nullptr;
  if (!(width > 0) || !(height > 0)) {
    fail("a page without a size");
    return nullptr;
  }
  cairo_pdf_surface_set_size(surface_, width, height);
  page_ = cairo_create(surface_);
  ++pages_;
  return page_;
}

void Writer::endPage() {
  if (!page_) return;
  cairo_show_page(page_);
  if (cairo_status(page_) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("drawing a page failed: ") + cairo_status_to_string(cairo_status(page_)));
  }
  cairo_destroy(page_);
  page_ = nullptr;
}

bool Writer::finish() {
  if (finished_) return ok();
  endPage();
  if (pages_ == 0) fail("a document without pages");
  cairo_surface_finish(surface_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("cannot write ") + path_ + ": " + cairo_status_to_string(cairo_surface_status(surface_)));
  }
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (ok() && !base::files::moveReplacing(temporary_, path_)) fail("cannot move the new file to " + path_);
  finished_ = ok();
  if (!finished_) base::files::removeAll(temporary_);
  return finished_;
}

}  // namespace pdf
