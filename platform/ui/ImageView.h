#pragma once
// Shows an image: a named one, or a picture loaded from an address through
// the image cache with a placeholder shown until it arrives (and kept when
// it fails). For reused views the latest request wins: a late answer for an
// earlier address is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class Image;

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  explicit ImageView(std::shared_ptr<Image> image);

  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  std::shared_ptr<Image> highlightedImage;
  bool highlighted = false;

  std::vector<std::shared_ptr<Image>> animationImages;
  double animationDuration = 0;
  void startAnimating() { animating_ = true; }
  void stopAnimating() { animating_ = false; }
  bool isAnimating() const { return animating_; }

  // Loads the address through the image cache; shows the placeholder until
  // the picture arrives. The completion (optional) gets the picture or an
  // error text, on the main loop.
  using LoadCompletion = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;
  void setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder = nullptr,
                       LoadCompletion completion = {});
  // Stops waiting for the current address.
  void cancelImageLoad();
  // The picture of the address asked for is still on its way.
  bool isLoadingImage() const { return loadToken_ != 0; }
  // The address last asked for, and the placeholder given with it.
  const std::optional<std::string>& imageURL() const { return imageURL_; }
  std::shared_ptr<Image> placeholderImage() const { return placeholder_; }

  Size sizeThatFits(Size size) const override;
  void describe(DescribeContext& context) const override;

 private:
  std::shared_ptr<Image> image_;
  std::optional<std::string> imageURL_;
  std::shared_ptr<Image> placeholder_;
  uint64_t loadGeneration_ = 0;
  uint64_t loadToken_ = 0;
  bool animating_ = false;
};

}  // namespace ui
