/*
 * A small round progress control made of two layers. A tinted background layer shows only while
 * progress is shown. A shape layer draws either a spinning ring with a gap while progress is zero
 * or less, or a circle from the top cut at the progress. Touches and actions reach the control
 * base only when progress is above zero, so a spinning ring cannot be tapped. A cancel always
 * passes through. Tint changes go to both layers.
 */
#include "study/download/JnCircularProgressView.h"

#include <cmath>
#include <limits>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ui::Point middle(const ui::Rect& bounds) {
  return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
}

}  // namespace

// Drawing at the screen's scale keeps the ring sharp.
JnCircularProgressViewBackgroundLayer::JnCircularProgressViewBackgroundLayer() {
  contentsScale = ui::Screen::main().scale;
}

void JnCircularProgressViewBackgroundLayer::setTintColor(const ui::Color& color) {
  tintColor_ = color;
  // Each tint change counts as one more redraw request.
  ++redrawRequests_;
}

// The default size is 28×28.
JnCircularProgressView::JnCircularProgressView() : JnCircularProgressView(ui::Rect{0, 0, 28, 28}) {}

JnCircularProgressView::JnCircularProgressView(ui::Rect frame) : ui::Control(frame) { setUp(); }

// Both layers take the bounds as they are at construction. The control starts in the spinning
// state.
void JnCircularProgressView::setUp() {
  lineWidth = 1;
  const ui::Rect box{0, 0, bounds().size.width, bounds().size.height};
  backgroundLayer = std::make_shared<JnCircularProgressViewBackgroundLayer>();
  backgroundLayer->frame = box;
  backgroundLayer->setTintColor(progressTintColor());
  layer().addSublayer(backgroundLayer);
  shapeLayer = std::make_shared<ui::ShapeLayer>();
  shapeLayer->frame = box;
  shapeLayer->fillColor.reset();
  shapeLayer->strokeColor = progressTintColor();
  layer().addSublayer(shapeLayer);
  startIndeterminateAnimation();
}

void JnCircularProgressView::setProgress(float progress, bool animated) {
  progress_ = progress;
  if (progress > 0) {
    const bool wasSpinning = isSpinning();
    stopIndeterminateAnimation();
    shapeLayer->lineWidth = static_cast<double>(lineWidth);
    const ui::Rect& box = shapeLayer->frame;
    // One full turn starting at the top (3π/2 to 7π/2) lets strokeEnd read as the filled share.
    // With a width of 28, the centre is (14, 14) and the radius is 12. A progress of 0.25 fills
    // the quarter from the top.
    shapeLayer->path = ui::BezierPath::arc(middle(box), box.size.width / 2 - 2, 3 * kPi / 2, 7 * kPi / 2, true);
    if (animated) {
      ui::LayerAnimation grow;
      grow.keyPath = "strokeEnd";
      // Coming out of spinning, the growth starts from empty. Otherwise it starts from the current
      // stroke end and runs over 1 s.
      grow.fromValue = wasSpinning ? 0.0 : shapeLayer->strokeEnd;
      grow.toValue = progress;
      grow.duration = 1.0;
      shapeLayer->addAnimation(grow, kProgressAnimationKey);
    }
    // Implicit animations are off in both cases: the stroke end is the
    // model value at once.
    shapeLayer->strokeEnd = progress;
  } else {
    // Progress of zero or less drops any growth animation and goes back to spinning.
    shapeLayer->removeAnimation(kProgressAnimationKey);
    startIndeterminateAnimation();
  }
}

void JnCircularProgressView::setProgressTintColor(const ui::Color& color) {
  setTintColor(color);
  tintColorDidChange();
}

void JnCircularProgressView::tintColorDidChange() {
  const ui::Color color = tintColor();
  if (backgroundLayer) backgroundLayer->setTintColor(color);
  if (shapeLayer) shapeLayer->strokeColor = color;
}

// Hides the background and draws an arc from 29π/15 to π/15 along the long way round, leaving a
// 2π/15 gap. The radius is half the width less 1, which is 13 for a width of 28. The arc turns
// once a second without end.
void JnCircularProgressView::startIndeterminateAnimation() {
  backgroundLayer->hidden = true;
  shapeLayer->lineWidth = static_cast<double>(lineWidth);
  const ui::Rect& box = shapeLayer->frame;
  shapeLayer->path = ui::BezierPath::arc(middle(box), box.size.width / 2 - 1, 29 * kPi / 15, kPi / 15, false);
  shapeLayer->strokeEnd = 1;
  ui::LayerAnimation spin;
  spin.keyPath = "transform.rotation.z";
  spin.fromValue = 0;
  spin.toValue = 2 * kPi;
  spin.duration = 1.0;
  spin.repeatCount = std::numeric_limits<double>::infinity();
  shapeLayer->addAnimation(spin, kIndeterminateAnimationKey);
}

void JnCircularProgressView::stopIndeterminateAnimation() {
  shapeLayer->removeAnimation(kIndeterminateAnimationKey);
  backgroundLayer->hidden = false;
}

// The ring counts as spinning while the rotation animation is on the shape layer.
bool JnCircularProgressView::isSpinning() const {
  return shapeLayer && shapeLayer->animationForKey(kIndeterminateAnimationKey) != nullptr;
}

void JnCircularProgressView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
  if (progress_ > 0) ui::Control::touchesBegan(touches, event);
}

void JnCircularProgressView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
  if (progress_ > 0) ui::Control::touchesMoved(touches, event);
}

void JnCircularProgressView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
  if (progress_ > 0) ui::Control::touchesEnded(touches, event);
}

// A cancel is passed on at any progress so that touch tracking can end.
void JnCircularProgressView::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
  ui::Control::touchesCancelled(touches, event);
}

void JnCircularProgressView::sendActions(unsigned events, const ui::Event* event) {
  if (progress_ > 0) ui::Control::sendActions(events, event);
}
