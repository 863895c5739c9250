#pragma once
// A slider between a minimum and a maximum. A person's drag of the thumb
// sends TouchDown, a ValueChanged for each step it moves (one at the end
// when the slider is not continuous), and TouchUpInside, TouchUpOutside or,
// when the touch is cancelled (the system took it), TouchCancel. The value
// stays where the drag left it.

#include <map>
#include <memory>

#include "platform/ui/Control.h"

namespace ui {

class Image;

// How a touch on a control ends.
enum class TouchEnding { Inside, Outside, Cancelled };

class Slider : public Control {
 public:
  explicit Slider(Rect frame = {});

  double value() const { return value_; }
  void setValue(double value, bool animated = false);
  double minimumValue = 0;
  double maximumValue = 1;
  bool continuous = true;
  std::optional<Color> minimumTrackTintColor;
  std::optional<Color> maximumTrackTintColor;

  void setThumbImage(std::shared_ptr<Image> image, unsigned state = StateNormal) { thumbs_[state] = std::move(image); }
  std::shared_ptr<Image> thumbImage(unsigned state) const;
  void setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state = StateNormal) { minTrack_[state] = std::move(image); }
  void setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state = StateNormal) { maxTrack_[state] = std::move(image); }

  // A person drags the thumb to the value (ends outside when `outside`).
  void userSlide(double value, bool outside = false);
  // A person drags the thumb to the value in `steps` equal moves, then the
  // touch ends as `ending` says.
  void userDrag(double value, int steps, TouchEnding ending = TouchEnding::Inside);

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  void describe(DescribeContext& context) const override;

 private:
  double value_ = 0;
  std::map<unsigned, std::shared_ptr<Image>> thumbs_, minTrack_, maxTrack_;
};

}  // namespace ui
