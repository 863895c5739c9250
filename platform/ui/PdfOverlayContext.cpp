/*
 * Wraps pdf::OverlayCopy, passing its page count, errors and completion through, and points the
 * inherited Cairo target at each overlay the copy begins.
 */
#include "platform/ui/PdfOverlayContext.h"

#include "platform/pdf/OverlayCopy.h"

namespace ui {

PdfOverlayContext::PdfOverlayContext(const std::string& source, const std::string& target)
    : copy_(std::make_unique<pdf::OverlayCopy>(source, target)) {}

PdfOverlayContext::~PdfOverlayContext() = default;

int PdfOverlayContext::pageCount() const { return copy_->pageCount(); }

bool PdfOverlayContext::beginOverlay(int number) {
  // The target is detached before the copy ends the open overlay, and state is reset before the
  // new one is attached; a null cr leaves no target.
  setTarget(nullptr);
  cairo_t* cr = copy_->beginOverlay(number);
  resetState();
  setTarget(cr);
  return cr != nullptr;
}

bool PdfOverlayContext::close() {
  setTarget(nullptr);
  return copy_->finish();
}

const std::string& PdfOverlayContext::error() const { return copy_->error(); }

bool PdfOverlayContext::outOfSpace() const { return copy_->outOfSpace(); }

}  // namespace ui
