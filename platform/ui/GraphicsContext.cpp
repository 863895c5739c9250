/*
 * Keeps the state stack of a graphics context and the per-thread stack of current contexts.
 * Transform and alpha changes go to the top state; saveState pushes a copy and restoreState pops
 * it. A GraphicsContextScope pushes its context for its lifetime, so nested scopes make the
 * innermost one current.
 */
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

namespace {
// Scopes must be destroyed in reverse order of creation, which block scoping gives, because the
// destructor pops whatever is on top.
thread_local std::vector<GraphicsContext*> tCurrent;
}

void GraphicsContext::saveState() { saved_.push_back(state_); }

void GraphicsContext::restoreState() {
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

void GraphicsContext::resetState() {
  state_ = State{};
  saved_.clear();
}

// For example, translate(0, h) followed by scale(1, -1) sends the user point (0, 0) to (0, h) and
// (0, 1) to (0, h - 1).
void GraphicsContext::translate(double tx, double ty) { concat(AffineTransform::translation(tx, ty)); }

void GraphicsContext::scale(double sx, double sy) { concat(AffineTransform::scale(sx, sy)); }

void GraphicsContext::concat(const AffineTransform& transform) {
  // The new transform applies to user space first, then the old one.
  state_.ctm = transform.concat(state_.ctm);
}

// Values outside 0 to 1 are clamped: 1.5 becomes 1, -0.2 becomes 0.
void GraphicsContext::setAlpha(double alpha) { state_.alpha = std::clamp(alpha, 0.0, 1.0); }

GraphicsContext* currentGraphicsContext() { return tCurrent.empty() ? nullptr : tCurrent.back(); }

GraphicsContextScope::GraphicsContextScope(GraphicsContext& context) { tCurrent.push_back(&context); }

GraphicsContextScope::~GraphicsContextScope() { tCurrent.pop_back(); }

}  // namespace ui
