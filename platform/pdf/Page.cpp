/*
 * Answers a page's boxes and turn by delegating to the backend's page Impl, and derives the page
 * as read from them: the crop box cut to the media box, with x/y and width/height exchanged for a
 * quarter turn. render brackets the backend's drawing in a cairo save/restore and chooses printing
 * mode from the target surface's type. renderBitmap paints a white image surface, scales it to the
 * requested pixels per point, renders into it, and repacks cairo's 32-bit pixels as 3-byte RGB.
 */
#include "platform/pdf/Page.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/base/Files.h"
#include "platform/pdf/PdfInternal.h"

namespace pdf {

Box Box::intersection(const Box& o) const {
  double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  double x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Without overlap the start corner is kept with zero size: {0,0,10,10} against {20,0,5,5} gives
  // x0 20 and x1 10, so {20,0,0,0}.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Page::Page(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Page::~Page() = default;

int Page::number() const { return impl_->number; }

std::string Page::documentName() const { return base::files::lastComponent(impl_->document->path); }

Box Page::mediaBox() const { return impl_->mediaBox(); }

Box Page::cropBox() const { return impl_->cropBox(); }

int Page::rotation() const { return impl_->rotation(); }

Box Page::pageRect() const {
  Box r = cropBox().intersection(mediaBox());
  // A quarter turn exchanges the axes: a {0,0,612,792} page turned 90 reads as {0,0,792,612}.
  if (rotation() == 90 || rotation() == 270) return {r.y, r.x, r.height, r.width};
  return r;
}

double Page::width() const { return pageRect().width; }
double Page::height() const { return pageRect().height; }

void Page::render(cairo_t* cr) const {
  if (!cr) return;
  cairo_save(cr);
  // Into a document: drawn as for printing, with every annotation and
  // without the text index a screen keeps for selecting text.
  impl_->render(cr, cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF);
  cairo_restore(cr);
}

Bitmap Page::renderBitmap(double scale) const {
  Bitmap out;
  // Written negated so that NaN, zero and negative scales all give an empty bitmap.
  if (!(scale > 0)) return out;
  // Rounded up so the image covers the whole page: 595 points at scale 0.5 is 297.5, giving 298
  // pixels.
  out.width = static_cast<int>(std::ceil(width() * scale));
  out.height = static_cast<int>(std::ceil(height() * scale));
  if (out.width <= 0 || out.height <= 0) return {};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.width, out.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  render(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the memory before its bytes are read directly below.
  cairo_surface_flush(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return {};
  }
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // The output has no row padding, while cairo's stride may be wider than 4 bytes per pixel, so
  // each row is located through the stride.
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = out.rgb.data() + static_cast<size_t>(y) * out.width * 3;
    for (int x = 0; x < out.width; ++x) {
      uint32_t p = row[x];
      // RGB24 keeps each pixel as a native 32-bit word with red in bits 16 to 23, green in 8 to 15
      // and blue in 0 to 7, so shifts read the channels on any byte order.
      dst[3 * x] = static_cast<uint8_t>(p >> 16);
      dst[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(p);
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace pdf
