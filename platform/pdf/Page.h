#pragma once
// One page of a PDF document (Document.h): its boxes, its /Rotate, and its
// drawing into a cairo context or into pixels.
//
// Boxes are in the page's own PDF space (points, y upwards, as written in
// the file). The page as a reader sees it is the crop box cut to the media
// box, turned by /Rotate: pageRect() (for 90 and 270 its x and y, and its
// width and height, are exchanged) and size().
//
// A page keeps its document open while it lives. Like its document, it is
// used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace pdf {

class Document;

struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Box&) const = default;
  // The common part (width and height 0 when there is none).
  Box intersection(const Box& other) const;
  bool isEmpty() const { return width <= 0 || height <= 0; }
};

// RGB pixels, 3 bytes each, row after row.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

class Page {
 public:
  struct Impl;
  explicit Page(std::shared_ptr<Impl> impl);
  ~Page();

  // 1 for the first page.
  int number() const;
  // The file name of its document, for descriptions and logs.
  std::string documentName() const;

  Box mediaBox() const;
  Box cropBox() const;
  // 0, 90, 180 or 270: how far the page is turned clockwise for reading.
  int rotation() const;
  // The crop box cut to the media box, x/y and width/height exchanged when
  // the page is turned by 90 or 270.
  Box pageRect() const;
  // The page as read: pageRect()'s width and height.
  double width() const;
  double height() const;

  // Draws the page as read (cut to its crop box, turned by /Rotate) with its
  // top left corner at the origin of `cr`'s user space, x to the right and y
  // downwards, one unit per point. In a PDF context the page stays vector
  // drawing.
  void render(cairo_t* cr) const;

  // The page as read, in pixels on white, at `scale` pixels per point.
  Bitmap renderBitmap(double scale) const;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace pdf
