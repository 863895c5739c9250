/*
 * Gives every stroke round caps and strokes the path into the current graphics context, doing
 * nothing when there is none.
 */
#include "study/docs/DrawingTool.h"

#include "platform/ui/GraphicsContext.h"

DrawingTool::DrawingTool() { lineCap = ui::LineCap::Round; }

void DrawingTool::setInitialPoint(ui::Point point) { moveTo(point); }

void DrawingTool::draw() const {
  ui::GraphicsContext* ctx = ui::currentGraphicsContext();
  if (!ctx) return;
  ctx->setStrokeColor(lineColor);
  ctx->strokePath(*this, ui::BlendMode::Normal, lineAlpha);
}
