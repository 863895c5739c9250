#pragma once
// Drawing, as a view's drawRect does it: the graphics context of the current
// drawing, with a state stack (transform, colours, alpha, blend mode) and
// three things to draw: filled rectangles, stroked paths and PDF pages.
//
//   void PageView::drawRect(const ui::Rect& rect) {
//     auto* ctx = ui::currentGraphicsContext();   // null outside drawing
//     ctx->setFillColor(ui::Color::blackColor());
//     ctx->fillRect(bounds());
//     ctx->saveState();
//     ctx->translate(0, bounds().height());
//     ctx->scale(1, -1);                           // y upwards, as PDF pages are
//     ctx->scale(pdfScale, pdfScale);
//     ctx->drawPdfPage(*page);
//     ctx->restoreState();
//     ctx->setStrokeColor(penColour);
//     ctx->strokePath(stroke, ui::BlendMode::Normal, 1.0);
//   }
//
// A context starts with its origin at the top left, x to the right and y
// downwards, one unit per point. Kinds: RecordingContext (what a view's
// setNeedsDisplay draws into: the steps are kept for tests and the screen
// description), CairoContext and ImageContext (pixels), PdfContext (a PDF
// file). Each thread has its own current context (GraphicsContextScope), so
// a background save draws on its own.

#include <vector>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace pdf {
class Page;
}

namespace ui {

enum class BlendMode { Normal, Multiply, Clear };

class GraphicsContext {
 public:
  GraphicsContext() = default;
  virtual ~GraphicsContext() = default;
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  // --- the state (restoreState without a saveState does nothing)
  void saveState();
  void restoreState();
  void translate(double tx, double ty);
  void scale(double sx, double sy);
  void concat(const AffineTransform& transform);
  // User space to the context's own (top left, y down) space.
  const AffineTransform& ctm() const { return state_.ctm; }
  void setFillColor(const Color& color) { state_.fill = color; }
  void setStrokeColor(const Color& color) { state_.stroke = color; }
  // Multiplies every colour's alpha (0 to 1).
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode) { state_.blend = mode; }
  const Color& fillColor() const { return state_.fill; }
  const Color& strokeColor() const { return state_.stroke; }
  double alpha() const { return state_.alpha; }
  BlendMode blendMode() const { return state_.blend; }

  // --- drawing
  // The rectangle (user space) in the fill colour.
  virtual void fillRect(const Rect& rect) = 0;
  // The path in the stroke colour, with its own width and cap, at `alpha`
  // times the context's and in `mode`.
  virtual void strokePath(const BezierPath& path, BlendMode mode = BlendMode::Normal, double alpha = 1.0) = 0;
  // The page as read (cut to its crop box, turned by /Rotate) in a y-upwards
  // user space: its bottom left corner at the origin, its top edge at
  // y = page height, one unit per point, as the platform drew PDF pages.
  virtual void drawPdfPage(const pdf::Page& page) = 0;

 protected:
  struct State {
    AffineTransform ctm;
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double alpha = 1.0;
    BlendMode blend = BlendMode::Normal;
  };
  const State& state() const { return state_; }
  // Back to the starting state, nothing saved (a new page).
  void resetState();

 private:
  State state_;
  std::vector<State> saved_;
};

// The context of the drawing under way on this thread, or nullptr.
GraphicsContext* currentGraphicsContext();

// Makes a context the current one of this thread while it lives.
class GraphicsContextScope {
 public:
  explicit GraphicsContextScope(GraphicsContext& context);
  ~GraphicsContextScope();
  GraphicsContextScope(const GraphicsContextScope&) = delete;
  GraphicsContextScope& operator=(const GraphicsContextScope&) = delete;
};

}  // namespace ui
