#pragma once
// What views draw, as a picture: a view with everything inside it, drawn
// as the screen would show it (its background colour, what its drawRect
// draws, such as a PDF page with its pen strokes, the picture of an image
// view, then its subviews, each in its place, clipped where it clips). Text
// is not drawn: the screen description reads it.
//
//   std::string png = ui::snapshotPng(*pageView);   // PNG bytes
//   std::string whole = ui::snapshotPng(*window);   // the whole screen
//
// A picture that cannot be decoded (a named resource has no pixels here, a
// GIF is not decoded) shows as a light grey box of its place. A PDF page
// lies on white paper; transparent parts come out white.

#include <string>

namespace ui {

class View;

// PNG bytes of `view` at `scale` pixels per point (0: the screen's scale);
// empty when the view has no size or the picture could not be made.
std::string snapshotPng(View& view, double scale = 0);

}  // namespace ui
