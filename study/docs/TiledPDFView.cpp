/*
 * Draws one PDF page, flipped into view coordinates at pdfScale, and records pen strokes from
 * touches. Each stroke is kept twice: in view coordinates for drawing, and scaled through pageRect
 * into page coordinates for saving. A stroke starts in touchesBegan only while drawing is on and a
 * page with a size is set, grows in touchesMoved, and joins both lists in touchesEnded. stroking_
 * links those three calls, so moves or ends without a started stroke are ignored. setPage and undo
 * drop the stroke under way; setPage also empties both lists and reads the pen colour again.
 */
#include "study/docs/TiledPDFView.h"

#include <algorithm>

#include "platform/base/UserDefaults.h"
#include "platform/pdf/Page.h"
#include "platform/ui/Describe.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "study/docs/DrawingPenTool.h"

ui::Color TiledPDFView::penColor(int index) {
  // Index 1 and any other value outside 2 to 5, including 0 or a negative one, fall to the
  // default.
  switch (index) {
    case 2:
      return ui::Color::fractions(1, 1, 0);
    case 3:
      return ui::Color::fractions(0, 0, 1);
    case 4:
      return ui::Color::fractions(0, 1, 0);
    case 5:
      return ui::Color::fractions(0, 0, 0);
    default:
      return ui::Color::fractions(1, 0, 0);
  }
}

ui::Color TiledPDFView::currentPenColor() {
  return penColor(static_cast<int>(base::UserDefaults::standard().integerForKey(kPenColorKey)));
}

void TiledPDFView::setPage(std::shared_ptr<pdf::Page> page) {
  pdfPage = std::move(page);
  penList.clear();
  penSaveList.clear();
  currentTool.reset();
  saveTool.reset();
  stroking_ = false;
  // Clearing savedStrokes drops the "more strokes saved" part of the description once the page
  // changes.
  savedStrokes.reset();
  setPenTooLineWidth(kLineWidth, kLineAlpha);
}

void TiledPDFView::setPenTooLineWidth(double width, double alpha) {
  lineColor = currentPenColor();
  lineWidth = width;
  lineAlpha = alpha;
}

// Both lists lose their last entry together, which keeps entry k of each the same stroke. The
// stroke under way is dropped too, and clearing stroking_ makes its remaining moves and end
// ignored.
void TiledPDFView::undo() {
  if (!penList.empty()) penList.pop_back();
  if (!penSaveList.empty()) penSaveList.pop_back();
  currentTool.reset();
  saveTool.reset();
  stroking_ = false;
  setNeedsDisplay();
}

// For example, an 800 by 600 page in a 1024 by 768 holder gets origin (112, 84); along an axis
// where the page is as large as the holder or larger, the origin is 0.
void TiledPDFView::centreInSuperview() {
  ui::View* holder = superview();
  if (!holder) return;
  ui::Rect f = frame();
  const ui::Size size = holder->bounds().size;
  f.origin.x = f.width() < size.width ? (size.width - f.width()) / 2 : 0;
  f.origin.y = f.height() < size.height ? (size.height - f.height()) / 2 : 0;
  setFrame(f);
  contentScaleFactor = ui::Screen::main().scale;
}

void TiledPDFView::curl(ui::View& page, ui::ViewTransition transition, double duration,
                        const std::function<void()>& change, std::optional<size_t> index) {
  ui::View::beginAnimations("animationID");
  ui::View::setAnimationDuration(duration);
  ui::View::setAnimationCurve(ui::AnimationCurve::EaseInOut);
  ui::View::setAnimationTransition(transition, &page, true);
  if (change) change();
  // The page is taken out and put back inside the animation block at the index it held, so it
  // keeps its place among its siblings.
  if (ui::View* parent = page.superview()) {
    auto self = page.sharedView();
    size_t at = index.value_or(0);
    if (!index) {
      const auto& siblings = parent->subviews();
      at = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), self) - siblings.begin());
    }
    page.removeFromSuperview();
    parent->insertSubview(self, at);
  }
  ui::View::commitAnimations();
}

// For example, view bounds 1224 wide over a page 612 wide give sx = 2, so view x 500 becomes page
// x 250.
ui::Point TiledPDFView::changePoint(ui::Point point, const ui::Rect& from, const ui::Rect& to) {
  // Single precision, as the page's own units are kept.
  const float sx = static_cast<float>(from.width()) / static_cast<float>(to.width());
  const float sy = static_cast<float>(from.height()) / static_cast<float>(to.height());
  return {point.x / sx, point.y / sy};
}

ui::Point TiledPDFView::toPage(ui::Point point) const { return changePoint(point, bounds(), pageRect); }

void TiledPDFView::drawRect(const ui::Rect&) {
  ui::GraphicsContext* ctx = ui::currentGraphicsContext();
  if (!ctx) return;
  // The whole bounds are filled black first, so a view without a page, or the area outside the
  // page, shows black.
  ctx->setFillColor(ui::Color::blackColor());
  ctx->fillRect(bounds());
  if (pdfPage) {
    ctx->saveState();
    // The PDF origin is at the bottom left: translating by the height and scaling y by -1 flips
    // it, and pdfScale is applied after the flip.
    ctx->translate(0, bounds().height());
    ctx->scale(1, -1);
    ctx->scale(pdfScale, pdfScale);
    ctx->drawPdfPage(*pdfPage);
    ctx->restoreState();
  }
  // Strokes are drawn after restoreState, in the view's own unflipped coordinates.
  for (const auto& stroke : penList) stroke->draw();
  if (currentTool) currentTool->draw();
}

void TiledPDFView::describe(ui::DescribeContext& context) const {
  std::string line = "pdf";
  if (!name.empty()) line += " @" + name;
  // Reports the page actually drawn last, not pdfPage; a hidden view reports no page.
  const ui::DrawingStep* drawn = lastDrawing() && !isHidden() ? lastDrawing()->lastPage() : nullptr;
  if (drawn) {
    line += " " + ui::DescribeContext::quote(drawn->document) + " page " + std::to_string(drawn->pageNumber);
    if (showsSavedNotes) line += " (the copy with the saved notes)";
    if (savedNotesUnreadable) line += " (the saved notes cannot be read)";
  } else {
    line += " (no page)";
  }
  if (describesPen) {
    line += isCanDraw ? ", editing" : ", viewing";
    auto count = [](size_t n) { return std::to_string(n) + (n == 1 ? " stroke" : " strokes"); };
    line += ", " + count(penList.size());
    // The copy holds the notes of every save; the last one added these.
    if (savedStrokes) line += ", " + std::to_string(*savedStrokes) + (*savedStrokes == 1 ? " more stroke" : " more strokes") + " saved";
  }
  context.line(line);
  describeSubviews(context);
}

std::shared_ptr<DrawingTool> TiledPDFView::newPen(double width, ui::Point start) const {
  auto pen = std::make_shared<DrawingPenTool>();
  pen->lineColor = lineColor;
  pen->lineWidth = width;
  pen->lineAlpha = lineAlpha;
  pen->setInitialPoint(start);
  return pen;
}

std::string TiledPDFView::strokeRefusal() const {
  // On the viewer's page a missing page is reported before edit mode; on other pages edit mode is
  // checked first. An empty string means strokes are taken.
  if (describesPen && !canKeepStrokes()) return "no page to draw on";
  if (!isCanDraw) return describesPen ? "not in edit mode: tap @edit first" : "the page takes no strokes";
  if (!canKeepStrokes()) return "no page to draw on";
  return "";
}

bool TiledPDFView::canKeepStrokes() const { return pdfPage && pageRect.width() > 0 && pageRect.height() > 0; }

void TiledPDFView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
  ui::View::touchesBegan(touches, event);
  // Cleared first, so a refused touch cannot continue an earlier stroke.
  stroking_ = false;
  // Strokes need a page whose size they can be kept in.
  if (!isCanDraw || touches.empty() || !canKeepStrokes()) return;
  stroking_ = true;
  const ui::Point p = touches.front()->locationInView(this);
  // The saved pen's width is divided by the larger scale. With bounds 1224 by 792 over a page 612
  // by 792, sx = 2 and sy = 1, so width 4 becomes 2 page points.
  const float sx = static_cast<float>(bounds().width()) / static_cast<float>(pageRect.width());
  const float sy = static_cast<float>(bounds().height()) / static_cast<float>(pageRect.height());
  currentTool = newPen(lineWidth, p);
  saveTool = newPen(lineWidth / std::max(sx, sy), toPage(p));
}

void TiledPDFView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
  ui::View::touchesMoved(touches, event);
  if (!isCanDraw || !stroking_ || touches.empty() || !currentTool || !saveTool) return;
  const ui::Touch& touch = *touches.front();
  const ui::Point p = touch.locationInView(this), q = touch.previousLocationInView(this);
  currentTool->moveFromPoint(q, p);
  saveTool->moveFromPoint(toPage(q), toPage(p));
  setNeedsDisplay();
}

void TiledPDFView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
  ui::View::touchesEnded(touches, event);
  if (!isCanDraw || !stroking_ || !currentTool || !saveTool) return;
  stroking_ = false;
  // Both tools are pushed together, keeping the two lists paired entry by entry.
  penList.push_back(currentTool);
  penSaveList.push_back(saveTool);
  setNeedsDisplay();
}

void TiledPDFView::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
  // The stroke stays on screen as the one under way until the next one, an
  // undo or another page; it is not kept for saving.
  ui::View::touchesCancelled(touches, event);
  stroking_ = false;
}
