#pragma once
// A picture cut to the shape of a speech bubble, for picture messages: the
// view less an 8-point strip on the tail's side, with 6-point corners, and
// a tail in the strip (base 22 to 30 points below the top, its tip a small
// arc). Type 0 has the tail on the right, type 1 on the left.
//
// The outline is kept as a path (bubbleOutline()); the toolkit's drawing
// contexts draw no pictures, so drawRect draws nothing of the photo itself.
// The grey spinner is made on first use and kept centred whenever the
// frame changes; the owner adds it to a view.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/View.h"

namespace ui {
class Image;
}

class BubbleImageView : public ui::View {
 public:
  static constexpr int32_t kTailRight = 0;
  static constexpr int32_t kTailLeft = 1;
  static constexpr double kTailStrip = 8;
  static constexpr double kCornerRadius = 6;

  explicit BubbleImageView(ui::Rect frame = {});

  std::shared_ptr<ui::Image> messagePhoto() const { return messagePhoto_; }
  // Redraws the view.
  void setMessagePhoto(std::shared_ptr<ui::Image> photo);
  int32_t bubbleMessageType = kTailRight;
  int32_t getBubbleMessageType() const { return bubbleMessageType; }

  // Sets the type and the photo; the two addresses are not used.
  void configureMessagePhoto(std::shared_ptr<ui::Image> photo, const std::string& thumbnailUrl,
                             const std::string& originPhotoUrl, int32_t bubbleType);

  ui::ActivityIndicatorView& activityIndicatorView();

  // The outline the photo is cut to, in the view's own coordinates.
  ui::BezierPath bubbleOutline() const;

  void setFrame(const ui::Rect& frame) override;

 private:
  void centreSpinner();
  std::shared_ptr<ui::Image> messagePhoto_;
  std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};
