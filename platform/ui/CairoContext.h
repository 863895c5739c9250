#pragma once
// A graphics context over a cairo context, for drawing that must become
// pixels (ImageContext) or a PDF file (PdfContext). The cairo context's own
// transform at the start is this context's space.

#include "platform/ui/GraphicsContext.h"

typedef struct _cairo cairo_t;

namespace ui {

class CairoContext : public GraphicsContext {
 public:
  // Draws on `cr`, which it does not own and which must outlive it.
  explicit CairoContext(cairo_t* cr);
  ~CairoContext() override = default;

  void fillRect(const Rect& rect) override;
  void strokePath(const BezierPath& path, BlendMode mode = BlendMode::Normal, double alpha = 1.0) override;
  void drawPdfPage(const pdf::Page& page) override;

 protected:
  CairoContext() = default;
  // Draws on `cr` from now on (nullptr: draws nothing).
  void setTarget(cairo_t* cr);
  cairo_t* target() const { return cr_; }

 private:
  // Saves cairo's state and sets its transform to this context's.
  bool enter();
  void setColor(const Color& color, double alpha);
  cairo_t* cr_ = nullptr;
  double base_[6] = {1, 0, 0, 1, 0, 0};  // cairo's transform when taken over
};

}  // namespace ui
