#pragma once
// Drawing into pixels: a transparent picture of a size in points at a
// scale (pixels per point), then an image of it.
//
//   ui::ImageContext ctx({120, 90}, 2);
//   view->drawInto(ctx);                   // or draw on ctx directly
//   std::shared_ptr<ui::Image> image = ctx.image();

#include <memory>

#include "platform/ui/CairoContext.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;

class ImageContext : public CairoContext {
 public:
  ImageContext(Size size, double scale = 1.0);
  ~ImageContext() override;

  Size size() const { return size_; }
  double scale() const { return scale_; }
  // What was drawn so far, transparent parts on white, as an image of
  // size() points at scale().
  std::shared_ptr<Image> image() const;

 private:
  Size size_;
  double scale_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace ui
