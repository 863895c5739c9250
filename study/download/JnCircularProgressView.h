#pragma once
// A small circular progress control: a ring whose stroke shows a fraction
// from 0 to 1, filling clockwise from the top. While the fraction is 0 (or
// less) it shows instead a nearly closed ring that spins without end, as a
// sign of waiting. It draws only through its two layers and has no text.
//
//   auto ring = std::make_shared<JnCircularProgressView>(ui::Rect{0, 0, 26, 26});
//   ring->setProgressTintColor(ui::Color::fractions(0, 0.607843, 0.298039));
//   ring->setProgress(0.5f);          // half ring, 12 to 6 o'clock
//   ring->setProgress(0.0f);          // back to the spinning ring
//
// Arcs (angles grow clockwise on screen, 3π/2 points up):
//   determinate: radius width/2 - 2, from 3π/2 to 7π/2 clockwise, stroke end = progress
//   waiting:     radius width/2 - 1, from 29π/15 to π/15 counter-clockwise, stroke end 1,
//                turned by the animation "indeterminateAnimation"
//
// Resizing the control later (setFrame) leaves the layers at the size they
// had when it was made. Control actions are delivered only while the
// progress is above 0.

#include <cstdint>
#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"

namespace ui {
class ShapeLayer;
}

// A layer the size of the control holding the tint colour; it draws nothing.
class JnCircularProgressViewBackgroundLayer : public ui::Layer {
 public:
  // Takes the main screen's scale as its contents scale.
  JnCircularProgressViewBackgroundLayer();

  const ui::Color& tintColor() const { return tintColor_; }
  // Stores the colour and marks the layer for redrawing.
  void setTintColor(const ui::Color& color);
  // How often the layer was marked for redrawing.
  int redrawRequests() const { return redrawRequests_; }

 private:
  ui::Color tintColor_;
  int redrawRequests_ = 0;
};

class JnCircularProgressView : public ui::Control {
 public:
  static constexpr const char* kProgressAnimationKey = "animation";
  static constexpr const char* kIndeterminateAnimationKey = "indeterminateAnimation";

  // The frame 0, 0, 28, 28.
  JnCircularProgressView();
  explicit JnCircularProgressView(ui::Rect frame);

  // The shown fraction, exactly as last set.
  float progress() const { return progress_; }
  void setProgress(float progress) { setProgress(progress, false); }
  // Above 0: the determinate ring (a 1.0 s stroke animation when animated,
  // from 0 when the waiting ring was spinning); 0 or less: the waiting ring.
  void setProgress(float progress, bool animated);

  // Stroke width in points; a new width takes effect at the next progress
  // change or waiting start.
  int64_t lineWidth = 1;

  // The ring colour: the control's tint colour.
  ui::Color progressTintColor() const { return tintColor(); }
  void setProgressTintColor(const ui::Color& color);
  // Hands the current tint colour to the layers (called on every change).
  void tintColorDidChange();

  void startIndeterminateAnimation();
  void stopIndeterminateAnimation();
  bool isSpinning() const;

  // Touches reach the control's actions only while the progress is above 0.
  void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
  void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
  void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
  void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
  void sendActions(unsigned events, const ui::Event* event = nullptr);

  std::shared_ptr<JnCircularProgressViewBackgroundLayer> backgroundLayer;
  std::shared_ptr<ui::ShapeLayer> shapeLayer;

 private:
  void setUp();
  float progress_ = 0.0f;
};
