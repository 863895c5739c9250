/*
 * Shows one picture in a zoomable scroll view that is its own delegate. setImageWith sizes and
 * centres the image view. The delegate hands that view to the zoom, keeps it centred while
 * zooming, and sets isZoom when a zoom ends.
 */
#include "shell/views/SingalImageScrollView.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

SingalImageScrollView::SingalImageScrollView(ui::Rect frame) : ui::ScrollView(frame) {
  // The delegate is a raw pointer to this object, so the destructor clears it.
  delegate = static_cast<ui::ScrollViewDelegate*>(this);
  minimumZoomScale = kMinimumZoomScale;
  maximumZoomScale = kMaximumZoomScale;
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  imageView = std::make_shared<ui::ImageView>();
  addSubview(imageView);
}

SingalImageScrollView::~SingalImageScrollView() { delegate = nullptr; }

void SingalImageScrollView::setImageWith(std::shared_ptr<ui::Image> image) {
  const ui::Size view = frame().size;
  ui::Size size = image ? image->size : ui::Size{};
  // A null picture or a zero side skips the fitting and keeps the picture's own size, which is
  // zero for a null one.
  if (size.width > 0 && size.height > 0 && view.width > 0 && view.height > 0) {
    if (size.width / size.height > view.width / view.height) {
      // Wider in proportion than the view: the width decides.
      const double s = view.width / size.width;
      if (s < 1) size = {view.width, s * size.height};
    } else {
      // Example: 200 x 600 in 320 x 480 is narrower in proportion, so s = 0.8 and it shows at 160
      // x 480 at x 80. A 100 x 100 picture keeps its size, centred.
      const double s = view.height / size.height;
      if (s < 1) size = {s * size.width, view.height};
    }
  }
  imageView->setFrame({(view.width - size.width) / 2, (view.height - size.height) / 2, size.width, size.height});
  imageView->setImage(std::move(image));
}

ui::View* SingalImageScrollView::viewForZoomingInScrollView(ui::ScrollView&) { return imageView.get(); }

void SingalImageScrollView::scrollViewDidZoom(ui::ScrollView& sv) {
  const ui::Size content = sv.contentSize();
  const ui::Size box = sv.bounds().size;
  // Bounds of 320 x 480 and content of 640 x 320 after zooming give insets 0 and 80 and a centre
  // of 320, 240.
  const double insetX = box.width > content.width ? (box.width - content.width) / 2 : 0;
  const double insetY = box.height > content.height ? (box.height - content.height) / 2 : 0;
  imageView->setCenter({content.width / 2 + insetX, content.height / 2 + insetY});
}

void SingalImageScrollView::scrollViewDidEndZooming(ui::ScrollView& sv, ui::View*, double scale) {
  isZoom = scale != sv.minimumZoomScale;
}

void SingalImageScrollView::describe(ui::DescribeContext& context) const {
  std::string line = "picture";
  if (!name.empty()) line += " @" + name;
  const auto& picture = imageView->image();
  line += " [" + (picture ? picture->label() : std::string()) + "]";
  // Reads the live zoom scale, not isZoom.
  if (zoomScale() > minimumZoomScale) line += " (zoomed)";
  context.line(line);
}
