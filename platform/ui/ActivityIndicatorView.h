/*
 * Declares a spinner view whose animating state is changed only by startAnimating and
 * stopAnimating, with a style, an optional color and a hide-when-stopped flag.
 */
#pragma once
// A spinning wheel.

#include <optional>

#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  ActivityIndicatorStyle style;
  bool hidesWhenStopped = true;
  std::optional<Color> color;
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void describe(DescribeContext& context) const override;

 private:
  bool animating_ = false;
};

}  // namespace ui
