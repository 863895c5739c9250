#pragma once
// Reading a PNG file back, with cairo as the independent reader: the colour
// of one pixel. Tests that include this link cairo (PkgConfig::CAIRO).

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace testsupport {

using PngRgb = std::tuple<int, int, int>;

// The colour at (x, y), or nothing when the file is no PNG or the pixel lies
// outside it.
inline std::optional<PngRgb> pngPixel(const std::string& path, int x, int y) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  std::optional<PngRgb> out;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
      x < cairo_image_surface_get_width(png) && y < cairo_image_surface_get_height(png)) {
    cairo_surface_flush(png);
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    out = PngRgb((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
  }
  cairo_surface_destroy(png);
  return out;
}

}  // namespace testsupport
