/*
 * Declares a progress bar view that holds a progress value, with optional tint colours for the bar
 * and its track.
 */
#pragma once
// A bar of progress from 0 to 1.

#include <optional>

#include "platform/ui/View.h"

namespace ui {

class ProgressView : public View {
 public:
  explicit ProgressView(Rect frame = {});
  double progress() const { return progress_; }
  void setProgress(double progress, bool animated = false);
  std::optional<Color> progressTintColor;
  std::optional<Color> trackTintColor;
  void describe(DescribeContext& context) const override;

 private:
  double progress_ = 0;
};

}  // namespace ui
