/*
 * Shows one image, and writes a description line for it when asked to list images or when the view
 * can be tapped.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"

namespace ui {

// Image views ignore touches unless enabled later.
ImageView::ImageView(Rect frame) : View(frame) { userInteractionEnabled = false; }

ImageView::ImageView(std::shared_ptr<Image> image) : View() {
  userInteractionEnabled = false;
  // The frame takes the image's size in points at the origin; a null image leaves the default
  // frame.
  if (image) setFrame({0, 0, image->size.width, image->size.height});
  image_ = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

// The fitted size is the image's own, whatever size is offered; no image gives zero.
Size ImageView::sizeThatFits(Size size) const { return image_ ? image_->size : Size{}; }

void ImageView::describe(DescribeContext& context) const {
  // "Tappable" needs both interaction enabled and at least one gesture recognizer.
  bool tappable = userInteractionEnabled && !gestureRecognizers().empty();
  if (context.options().images || tappable) {
    std::string s = "image";
    if (!name.empty()) s += " @" + name;
    // While a load is pending the placeholder is image_, so its label is shown; the address
    // appears only when there is no image at all.
    if (image_) {
      s += " [" + image_->label() + "]";
    } else if (imageURL_) {
      s += " <" + *imageURL_ + ">";
    } else {
      s += " []";
    }
    context.line(s);
  }
  // Subviews are described even when this view writes no line.
  describeSubviews(context);
}

}  // namespace ui
