/*
 * Builds images in three ways. Named images take their point size from the image catalogue and
 * have no pixels. Made images hold RGB pixels. Images from encoded bytes keep the bytes and read
 * only the width and height from the JPEG, PNG or GIF header. The size in points is always the
 * pixel size divided by the scale. jpegData encodes the stored pixels, or a grey field when there
 * are none.
 */
#include "platform/ui/Image.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

#include "platform/base/Files.h"
#include "platform/ui/ImageCatalog.h"

namespace ui {

std::shared_ptr<Image> Image::named(const std::string& name) {
  if (name.empty()) return nullptr;
  auto& catalog = ImageCatalog::shared();
  // Names are looked up as given; the catalogue strips a ".png" or ".jpg" suffix and then "@2x"
  // when the exact name is absent. A miss is logged once per name.
  auto size = catalog.find(name);
  if (!size) {
    catalog.noteMissing(name);
    return nullptr;
  }
  auto img = std::make_shared<Image>();
  img->name = name;
  img->size = *size;
  // Named images always report scale 2 and no pixel dimensions.
  img->scale = 2;
  return img;
}

std::shared_ptr<Image> Image::filled(Size size, Color color, double scale) {
  // Pixel dimensions are rounded and at least 1. The stored point size comes back from the pixels,
  // so 10.4 points at scale 2 makes 21 pixels and a size of 10.5.
  int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // Colour components from 0 to 1 map to 0 to 255 with rounding and clamping, so 0.5 gives 128 and
  // 1.2 gives 255.
  auto c = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = c(color.red);
    rgb[i + 1] = c(color.green);
    rgb[i + 2] = c(color.blue);
  }
  return withPixels(w, h, std::move(rgb), scale);
}

std::shared_ptr<Image> Image::withPixels(int width, int height, std::vector<uint8_t> rgb, double scale) {
  // A buffer of any other length than width × height × 3 is refused, as is a zero or negative
  // dimension.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) return nullptr;
  auto img = std::make_shared<Image>();
  img->pixelWidth_ = width;
  img->pixelHeight_ = height;
  img->pixels_ = std::move(rgb);
  img->scale = scale;
  img->size = {width / scale, height / scale};
  return img;
}

std::shared_ptr<Image> Image::withData(const std::string& bytes, double scale) {
  int w = 0, h = 0;
  // Reads a byte as 0 to 255 whatever the signedness of char.
  auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  // The PNG width and height are big-endian 32-bit values at bytes 16 to 23 of the IHDR chunk. A
  // width with the top bit set turns negative in the cast and is refused below.
  if (bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    w = static_cast<int>((u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19));
    h = static_cast<int>((u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23));
  } else if (bytes.size() > 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)) {
    // GIF sizes are little-endian 16-bit values at bytes 6 to 9, so they are at most 65535.
    w = static_cast<int>(u(6) | (u(7) << 8));
    h = static_cast<int>(u(8) | (u(9) << 8));
  } else if (bytes.size() > 4 && u(0) == 0xFF && u(1) == 0xD8) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    int sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0) {
      w = h = 0;
    }
    tjDestroy(tj);
  }
  if (w <= 0 || h <= 0) return nullptr;
  auto img = std::make_shared<Image>();
  // Only the bytes and size are kept; pixels_ stays empty, so jpegData of such an image gives a
  // grey picture.
  img->data = bytes;
  img->pixelWidth_ = w;
  img->pixelHeight_ = h;
  img->scale = scale;
  img->size = {w / scale, h / scale};
  return img;
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
  auto bytes = base::files::readFile(path);
  if (!bytes) return nullptr;
  // Files are always read at scale 1.
  return withData(*bytes);
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  // The copies share nothing with the source: pixels and data are copied along with the other
  // members.
  auto img = std::make_shared<Image>(*this);
  img->renderingMode = mode;
  return img;
}

std::shared_ptr<Image> Image::resizable(EdgeInsets insets) const {
  auto img = std::make_shared<Image>(*this);
  img->capInsets = insets;
  return img;
}

std::string Image::jpegData(double quality) const {
  // Named images have no pixel size, so it comes from points × scale: 30×30 at scale 2 encodes
  // 60×60.
  int w = pixelWidth_ > 0 ? pixelWidth_ : std::max(1, static_cast<int>(std::lround(size.width * scale)));
  int h = pixelHeight_ > 0 ? pixelHeight_ : std::max(1, static_cast<int>(std::lround(size.height * scale)));
  std::vector<uint8_t> grey;
  const uint8_t* src = pixels_.data();
  if (pixels_.empty()) {
    grey.assign(static_cast<size_t>(w) * h * 3, 0x80);
    src = grey.data();
  }
  tjhandle tj = tjInitCompress();
  if (!tj) return {};
  unsigned char* out = nullptr;
  unsigned long len = 0;
  // A quality of 0.1 becomes 10; anything at or below 0.005 becomes the minimum 1.
  int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  // A pitch of 0 tells turbojpeg the rows are packed at width × 3 bytes.
  int rc = tjCompress2(tj, src, w, 0, h, TJPF_RGB, &out, &len, TJSAMP_420, q, TJFLAG_FASTDCT);
  std::string result;
  if (rc == 0 && out) result.assign(reinterpret_cast<const char*>(out), len);
  if (out) tjFree(out);
  tjDestroy(tj);
  return result;
}

std::string Image::label() const {
  if (!name.empty()) return name;
  // Made images show their rounded point size, for example "21x6".
  return std::to_string(static_cast<long>(std::lround(size.width))) + "x" +
         std::to_string(static_cast<long>(std::lround(size.height)));
}

}  // namespace ui
