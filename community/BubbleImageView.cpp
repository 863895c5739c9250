/*
 * Cuts a picture message to a speech-bubble outline and keeps a lazily made spinner in its centre.
 * The outline is rebuilt on each bubbleOutline() call from the current bounds and
 * bubbleMessageType, so it follows frame changes without any stored shape.
 */
#include "community/BubbleImageView.h"

#include <cmath>

BubbleImageView::BubbleImageView(ui::Rect frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  userInteractionEnabled = true;
}

void BubbleImageView::setMessagePhoto(std::shared_ptr<ui::Image> photo) {
  messagePhoto_ = std::move(photo);
  setNeedsDisplay();
}

void BubbleImageView::configureMessagePhoto(std::shared_ptr<ui::Image> photo, const std::string&, const std::string&,
                                            int32_t bubbleType) {
  bubbleMessageType = bubbleType;
  setMessagePhoto(std::move(photo));
}

ui::ActivityIndicatorView& BubbleImageView::activityIndicatorView() {
  // Made on the first call only. It starts hidden and is centred at once, because setFrame may
  // already have run while there was no spinner to move.
  if (!spinner_) {
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    spinner_->hidesWhenStopped = true;
    spinner_->setHidden(true);
    centreSpinner();
  }
  return *spinner_;
}

void BubbleImageView::setFrame(const ui::Rect& frame) {
  ui::View::setFrame(frame);
  centreSpinner();
}

void BubbleImageView::centreSpinner() {
  if (spinner_) spinner_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

ui::BezierPath BubbleImageView::bubbleOutline() const {
  const double w = bounds().width(), h = bounds().height();
  // Only type 0 puts the tail on the right; every other value, type 1 included, draws it on the
  // left.
  const bool right = bubbleMessageType == kTailRight;
  // The body: the view less the tail's strip.
  const double left = right ? 0 : kTailStrip;
  const double top = 0, r = kCornerRadius;
  const double bodyRight = right ? w - kTailStrip : w;
  ui::BezierPath path;
  path.moveTo({left + r, top});
  path.lineTo({bodyRight - r, top});
  // The path runs clockwise from the top-left corner, and each corner is a quarter arc of radius
  // kCornerRadius.
  path.addArc({bodyRight - r, top + r}, r, -M_PI / 2, 0, true);
  if (right) {
    // The tail on the right edge: its base from 22 to 30 points below the
    // top, its tip a small arc 3.75 points from the edge.
    path.lineTo({bodyRight, 22});
    path.lineTo({w - 3.75, 26 - 1.68});
    // With w = 200, the tip arc is centred at x 196.25 and reaches 197.93, inside the strip that
    // starts at 192.
    path.addArc({w - 3.75, 26}, 1.68, -M_PI / 2, M_PI / 2, true);
    path.lineTo({bodyRight, 30});
  }
  path.lineTo({bodyRight, h - r});
  path.addArc({bodyRight - r, h - r}, r, 0, M_PI / 2, true);
  path.lineTo({left + r, h});
  path.addArc({left + r, h - r}, r, M_PI / 2, M_PI, true);
  if (!right) {
    path.lineTo({left, 30});
    // The left tail mirrors the right one, traced upward from 30 to 22 because the path now runs
    // up the left edge.
    path.lineTo({3.75, 26 + 1.68});
    path.addArc({3.75, 26}, 1.68, M_PI / 2, 3 * M_PI / 2, true);
    path.lineTo({left, 22});
  }
  path.lineTo({left, top + r});
  path.addArc({left + r, top + r}, r, M_PI, 3 * M_PI / 2, true);
  path.close();
  return path;
}
