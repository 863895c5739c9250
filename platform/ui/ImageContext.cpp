/*
 * Renders into an offscreen ARGB cairo surface sized in pixels and flattens it into an RGB image.
 * The constructor creates the surface and scales the context so callers draw in points. image()
 * flattens what has been drawn so far onto white.
 */
#include "platform/ui/ImageContext.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/ui/Image.h"

namespace ui {

// A scale of zero or less is taken as 1. Each pixel side is the point side times the scale,
// rounded up and at least 1: 120x90 points at scale 2 gives 240x180, and 0.3 points at scale 1
// still gives 1 pixel.
ImageContext::ImageContext(Size size, double scale) : size_(size), scale_(scale > 0 ? scale : 1.0) {
  int w = std::max(1, static_cast<int>(std::ceil(size.width * scale_)));
  int h = std::max(1, static_cast<int>(std::ceil(size.height * scale_)));
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale_, scale_);
  setTarget(cr_);
}

// The context is destroyed before the surface it draws on.
ImageContext::~ImageContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> ImageContext::image() const {
  // Flushing first makes pending cairo drawing reach the pixel data read below.
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_);
  int h = cairo_image_surface_get_height(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // Rows are stride bytes apart, which can be more than w * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      // Premultiplied colour over white.
      uint32_t p = row[x];
      // Channels are premultiplied by alpha, so adding 255 - a composites over white without
      // overflowing. For example, a = 128 with a stored red of 64 gives 64 + 127 = 191.
      unsigned a = p >> 24;
      uint8_t* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<uint8_t>(((p >> 16) & 0xff) + (255 - a));
      out[1] = static_cast<uint8_t>(((p >> 8) & 0xff) + (255 - a));
      out[2] = static_cast<uint8_t>((p & 0xff) + (255 - a));
    }
  }
  auto image = Image::withPixels(w, h, std::move(rgb), scale_);
  return image;
}

}  // namespace ui
