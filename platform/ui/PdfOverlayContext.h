#pragma once
// Drawing over pages of a copy of a PDF file (pdf::OverlayCopy): every page
// is copied as it is, and what is drawn here after beginOverlay(n) lies
// over page n, upright as the page reads.
//
//   ui::PdfOverlayContext out(source, target);
//   if (out.beginOverlay(2)) {            // page 2 as read: top left origin,
//     ui::GraphicsContextScope scope(out);   // y down, points
//     stroke.draw();
//   }
//   bool written = out.close();
//
// The copy goes to a temporary sibling and replaces `target` only when
// close() completes it; what was at `target` stays when anything fails.
// Each overlay starts with a fresh state. Any one thread.

#include <memory>
#include <string>

#include "platform/ui/CairoContext.h"

namespace pdf {
class OverlayCopy;
}

namespace ui {

class PdfOverlayContext : public CairoContext {
 public:
  PdfOverlayContext(const std::string& source, const std::string& target);
  ~PdfOverlayContext() override;

  // Pages of the source (0 when it could not be read).
  int pageCount() const;
  // Ends the overlay open (if any) and begins one over page `number`
  // (1-based). False when there is no such page or the copy failed.
  bool beginOverlay(int number);
  // Ends the last overlay and writes the copy; false when it was not written.
  bool close();
  const std::string& error() const;
  // The failure was the file system's lack of room.
  bool outOfSpace() const;

 private:
  std::unique_ptr<pdf::OverlayCopy> copy_;
};

}  // namespace ui
