#pragma once
// A copy of a PDF file with new drawing laid over some of its pages.
//
//   pdf::OverlayCopy copy(source, target);
//   if (cairo_t* cr = copy.beginOverlay(3)) {   // page 3 as read: origin at its
//     ...draw...                                // top left, y down, points
//   }
//   if (!copy.finish()) log(copy.error());
//
// The pages are copied object by object (qpdf), never redrawn: text, fonts,
// links and the boxes and /Rotate of every page stay as they were, and a
// page without new drawing costs only its copy. The new drawing of a page is
// made with cairo as a small vector layer of the page's reading size and
// placed over the page so that it reads upright on the page as turned by
// /Rotate, cut to the crop box within the media box, as Page::pageRect
// describes it. The boxes are read as the page reader reads them, so that
// the layer fits the page as shown also where a box is missing, empty or
// damaged (a page without a usable media box is letter-sized).
//
// The file is written through a pdf::OutputFile, a working file beside
// `target` moved over it only by a successful finish(): a failure (a full
// disk included), or a copy abandoned unfinished, leaves what was at
// `target` untouched. `source` and `target` may be the same file. One
// thread at a time; each copy reads its own source.

#include <memory>
#include <string>

#include "platform/pdf/Page.h"

typedef struct _cairo cairo_t;

namespace pdf {

class OverlayCopy {
 public:
  OverlayCopy(std::string source, std::string target);
  ~OverlayCopy();
  OverlayCopy(const OverlayCopy&) = delete;
  OverlayCopy& operator=(const OverlayCopy&) = delete;

  // False once something failed (error() says what): an unreadable source,
  // a page outside the document, a layer or file that could not be written.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int pageCount() const;

  // Page `number` (1-based) as read: its size with /Rotate applied; an
  // empty box outside the document.
  Box readingBox(int number) const;

  // Starts the drawing over page `number` and answers its cairo context
  // (user space: the page as read, origin at its top left, y downwards, one
  // unit per point), valid until endOverlay(); nullptr when the page is not
  // in the document or the copy failed. An overlay begun while another is
  // open ends that one first. A page may get several overlays.
  cairo_t* beginOverlay(int number);
  void endOverlay();

  // Ends the open overlay, writes the copy and moves it into place.
  bool finish();
  // The failure was the file system's lack of room.
  bool outOfSpace() const { return outOfSpace_; }

 private:
  struct Impl;
  void fail(const std::string& why);
  std::string target_;
  std::unique_ptr<Impl> impl_;
  bool finished_ = false;
  bool outOfSpace_ = false;
  std::string error_;
};

}  // namespace pdf
