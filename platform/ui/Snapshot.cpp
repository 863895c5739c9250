#include "platform/ui/Snapshot.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pdf/Page.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface noSurface() { return Surface(nullptr, cairo_surface_destroy); }

// RGB rows (3 bytes a pixel) as an opaque cairo surface.
Surface fromRgb(int width, int height, const uint8_t* rgb) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return noSurface();
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
      row[x] = 0xff000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

struct Reader {
  const std::string& bytes;
  size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The picture's pixels: made ones, or decoded from JPEG or PNG bytes.
Surface decode(const Image& image) {
  if (!image.pixels().empty()) return fromRgb(image.pixelWidth(), image.pixelHeight(), image.pixels().data());
  const std::string& bytes = image.data;
  if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    Reader reader{bytes};
    Surface s(cairo_image_surface_create_from_png_stream(readPng, &reader), cairo_surface_destroy);
    if (cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS) return s;
    return noSurface();
  }
  if (bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return noSurface();
    const auto* jpeg = reinterpret_cast<const unsigned char*>(bytes.data());
    int w = 0, h = 0, sub = 0, colours = 0;
    Surface s = noSurface();
    if (tjDecompressHeader3(tj, jpeg, bytes.size(), &w, &h, &sub, &colours) == 0 && w > 0 && h > 0) {
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
      if (tjDecompress2(tj, jpeg, bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) == 0) s = fromRgb(w, h, rgb.data());
    }
    tjDestroy(tj);
    return s;
  }
  return noSurface();
}

// The picture of an image view in its bounds, placed by its content mode
// (fitted, filled, or at its own size as placed).
void drawPicture(cairo_t* cr, const ImageView& view) {
  const std::shared_ptr<Image>& image =
      view.highlighted && view.highlightedImage ? view.highlightedImage : view.image();
  if (!image) return;
  const Rect b = view.bounds();
  Surface pixels = decode(*image);
  if (!pixels) {
    // Nothing to show but where it lies.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  const double pw = cairo_image_surface_get_width(pixels.get());
  const double ph = cairo_image_surface_get_height(pixels.get());
  if (pw <= 0 || ph <= 0 || b.width() <= 0 || b.height() <= 0) return;
  double sx = b.width() / pw, sy = b.height() / ph;
  switch (view.contentMode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      break;
    case ContentMode::ScaleAspectFit:
      sx = sy = std::min(sx, sy);
      break;
    case ContentMode::ScaleAspectFill:
      sx = sy = std::max(sx, sy);
      break;
    default:
      // At the picture's own size in points, centred.
      sx = sy = 1.0 / (image->scale > 0 ? image->scale : 1.0);
      break;
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_clip(cr);
  cairo_translate(cr, b.x() + (b.width() - pw * sx) / 2, b.y() + (b.height() - ph * sy) / 2);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, pixels.get(), 0, 0);
  // The edge pixels reach to the edge (not faded into what lies beyond).
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Drawing for a snapshot. A PDF page lies on white paper: a page without a
// background of its own would otherwise vanish into the black a page view
// fills before drawing it.
class PaperContext : public CairoContext {
 public:
  using CairoContext::CairoContext;
  void drawPdfPage(const pdf::Page& page) override {
    saveState();
    setFillColor(Color::whiteColor());
    fillRect({0, 0, page.width(), page.height()});
    restoreState();
    CairoContext::drawPdfPage(page);
  }
};

// The view in its own bounds' space (the transform of `cr` puts it in place).
void drawTree(cairo_t* cr, View& view) {
  if (view.isHidden() || view.alpha() <= 0) return;
  const Rect b = view.bounds();
  cairo_save(cr);
  const bool faded = view.alpha() < 1;
  if (faded) cairo_push_group(cr);
  if (view.clipsToBounds) {
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_clip(cr);
  }
  const Color background = view.backgroundColor();
  if (!background.isClear()) {
    cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_fill(cr);
  }
  {
    // drawRect, in the space cairo has now (CairoContext takes it as its own).
    PaperContext context(cr);
    view.drawInto(context);
  }
  if (auto* picture = dynamic_cast<ImageView*>(&view)) drawPicture(cr, *picture);
  for (const auto& sub : view.subviews()) {
    const Rect sb = sub->bounds();
    const AffineTransform t = sub->transform();
    cairo_save(cr);
    cairo_translate(cr, sub->center().x, sub->center().y);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -(sb.x() + sb.width() / 2), -(sb.y() + sb.height() / 2));
    drawTree(cr, *sub);
    cairo_restore(cr);
  }
  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, view.alpha());
  }
  cairo_restore(cr);
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string snapshotPng(View& view, double scale) {
  if (scale <= 0) scale = Screen::main().scale;
  const Rect b = view.bounds();
  const int width = static_cast<int>(std::ceil(b.width() * scale));
  const int height = static_cast<int>(std::ceil(b.height() * scale));
  // Past this a picture is no snapshot of a phone's screen.
  constexpr int kMaxSide = 16384;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return "";
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return "";
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -b.x(), -b.y());
  drawTree(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), appendPng, &png) != CAIRO_STATUS_SUCCESS) return "";
  return png;
}

}  // namespace ui
