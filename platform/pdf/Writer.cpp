/*
 * Writes pages drawn with cairo onto one PDF surface whose bytes stream into an OutputFile, so
 * nothing reaches the target until finish commits. The order of use is the constructor, then pairs
 * of beginPage and endPage, then finish. The first failure from the output, from a page's drawing
 * or from the surface is kept and logged once, and afterwards beginPage answers nullptr. finish
 * ends the last page, completes the surface and commits only when at least one page was begun and
 * every step succeeded.
 */
#include "platform/pdf/Writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/base/Log.h"
#include "platform/pdf/OutputFile.h"

namespace pdf {

namespace {

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
  // A failed write becomes cairo's write error, which finish then sees in the surface status; the
  // reason itself stays in the OutputFile.
  return static_cast<OutputFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// path_ is declared before output_, so it is already set when OutputFile is built from it.
Writer::Writer(std::string path) : path_(std::move(path)), output_(std::make_unique<OutputFile>(path_)) {
  if (!output_->ok()) {
    fail(output_->error());
    return;
  }
  // The size of each page is set when it begins.
  surface_ = cairo_pdf_surface_create_for_stream(writeOut, output_.get(), 1, 1);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("cannot write ") + path_ + ": " + cairo_status_to_string(cairo_surface_status(surface_)));
  }
}

// The surface is finished while output_ still lives, since its stream callback writes into it;
// output_ then goes uncommitted, and its own destructor removes the working file.
Writer::~Writer() {
  if (page_) cairo_destroy(page_);
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
}

void Writer::fail(const std::string& why) {
  if (!error_.empty()) return;
  // A failed write shows in cairo only as a status; the output knows why.
  error_ = output_->ok() ? why : output_->error();
  base::log::format("pdf: %s", error_.c_str());
}

bool Writer::outOfSpace() const { return output_->outOfSpace(); }

cairo_t* Writer::beginPage(double width, double height) {
  endPage();
  if (!ok() || finished_) return nullptr;
  // Negated so that NaN, zero and negative sizes are refused.
  if (!(width > 0) || !(height > 0)) {
    fail("a page without a size");
    return nullptr;
  }
  // The size applies to the page about to be drawn, so it is set before the page's context exists.
  cairo_pdf_surface_set_size(surface_, width, height);
  page_ = cairo_create(surface_);
  // Counts pages begun; finish refuses a document with none.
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
  if (ok() && pages_ == 0) fail("a document without pages");
  if (surface_) {
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      fail(std::string("cannot write ") + path_ + ": " + cairo_status_to_string(cairo_surface_status(surface_)));
    }
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  // Commit only after the surface has written its last bytes; on any earlier failure the working
  // file is left for OutputFile's destructor to remove.
  if (ok() && !output_->commit()) fail(output_->error());
  finished_ = ok();
  return finished_;
}

}  // namespace pdf
