/*
 * Forwards page and file control to pdf::Writer and points the inherited Cairo target at each page
 * the writer opens.
 */
#include "platform/ui/PdfContext.h"

#include "platform/pdf/Writer.h"

namespace ui {

PdfContext::PdfContext(const std::string& path) : writer_(std::make_unique<pdf::Writer>(path)) {}

PdfContext::~PdfContext() = default;

bool PdfContext::beginPage(const Rect& bounds) {
  // The target is detached before the writer ends the open page; state is reset before the new
  // page is attached.
  setTarget(nullptr);
  cairo_t* cr = writer_->beginPage(bounds.width(), bounds.height());
  resetState();
  setTarget(cr);
  return cr != nullptr;
}

bool PdfContext::close() {
  setTarget(nullptr);
  return writer_->finish();
}

const std::string& PdfContext::error() const { return writer_->error(); }

}  // namespace ui
