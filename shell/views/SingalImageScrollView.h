#pragma once
// One picture fitted into the view (scaled down, never up, centred) that
// the user can pinch to zoom up to twice its size; the picture stays centred
// while it is smaller than the view. isZoom tells whether the last zoom
// ended above the minimum scale; the owner clears it when it zooms back
// itself.
//
//   auto viewer = std::make_shared<SingalImageScrollView>(ui::Rect{0, 0, 320, 480});
//   viewer->setImageWith(picture);   // 1000 x 500 shows at 320 x 160, top at 160

#include <memory>

#include "platform/ui/ScrollView.h"

namespace ui {
class Image;
class ImageView;
}

class SingalImageScrollView : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  static constexpr double kMinimumZoomScale = 1.0;
  static constexpr double kMaximumZoomScale = 2.0;

  explicit SingalImageScrollView(ui::Rect frame);
  ~SingalImageScrollView() override;

  // The zooming view, the scroll view's only content.
  std::shared_ptr<ui::ImageView> imageView;
  bool isZoom = false;
  void setIsZoom(bool zoomed) { isZoom = zoomed; }

  // Fits the picture into the view and shows it centred.
  void setImageWith(std::shared_ptr<ui::Image> image);

  // "picture @name [640x480]" (or the resource's name for a placeholder),
  // "(zoomed)" while it is: what the viewer shows, not its inner views.
  void describe(ui::DescribeContext& context) const override;

  // --- its own delegate
  ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
  void scrollViewDidZoom(ui::ScrollView& scrollView) override;
  void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
};
