#pragma once
// Images: named resources of the client (size only), or pixels (picked
// photos, made images), or encoded bytes (downloaded pictures).
//
// Image::named answers nullptr for a name the image catalogue does not hold;
// the miss is recorded (ImageCatalog::missing) rather than fatal.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image {
 public:
  static std::shared_ptr<Image> named(const std::string& name);
  // A plain image of one colour (pixels made at the scale).
  static std::shared_ptr<Image> filled(Size size, Color color = Color::whiteColor(), double scale = 1);
  // RGB pixels, 3 bytes each, row after row.
  static std::shared_ptr<Image> withPixels(int width, int height, std::vector<uint8_t> rgb, double scale = 1);
  // JPEG, PNG or GIF bytes; nullptr when the bytes are none of these.
  static std::shared_ptr<Image> withData(const std::string& bytes, double scale = 1);
  static std::shared_ptr<Image> withContentsOfFile(const std::string& path);

  std::string name;   // the resource name, empty for made images
  Size size;          // in points
  double scale = 1;
  ImageRenderingMode renderingMode = ImageRenderingMode::Automatic;
  EdgeInsets capInsets;
  std::string data;   // encoded bytes when made from data

  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
  std::shared_ptr<Image> resizable(EdgeInsets insets) const;

  // JPEG bytes at a quality from 0 to 1 (0.1 is the client's upload
  // quality); an image without pixels encodes as a grey picture of its pixel
  // size. Empty on failure.
  std::string jpegData(double quality) const;

  // "name" for resources, else "WxH".
  std::string label() const;

 private:
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace ui
