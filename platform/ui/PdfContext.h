#pragma once
// Drawing into a new PDF file, page by page (vector drawing stays vector; a
// page of another document drawn with drawPdfPage stays that page's
// drawing).
//
//   ui::PdfContext out(path);
//   out.beginPage({0, 0, 400, 300});   // top left origin, y down, points
//   ... draw on out (or, with a GraphicsContextScope, through views and paths)
//   bool written = out.close();
//
// The file goes to a temporary sibling and replaces `path` only when close()
// completes it (pdf::Writer); what was at `path` stays when anything fails.
// Each page starts with a fresh state. Any one thread.

#include <memory>
#include <string>

#include "platform/ui/CairoContext.h"

namespace pdf {
class Writer;
}

namespace ui {

class PdfContext : public CairoContext {
 public:
  explicit PdfContext(const std::string& path);
  ~PdfContext() override;

  // Ends the page open (if any) and begins one of the bounds' size (its
  // origin is not used). False when the file cannot be written.
  bool beginPage(const Rect& bounds);
  // Ends the last page and completes the file; false when it was not written.
  bool close();
  const std::string& error() const;

 private:
  std::unique_ptr<pdf::Writer> writer_;
};

}  // namespace ui
