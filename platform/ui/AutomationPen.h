#pragma once
// What the automation asks of a view that draws a finger's strokes only at
// times (a document page, outside its edit mode, draws none): why a stroke
// begun on it now would draw nothing. A stroke it refuses fails untouched,
// with that text (the terminal's draw).
//
//   class Page : public ui::View, public ui::PenSurface {
//     std::string strokeRefusal() const override { return editing ? "" : "not in edit mode"; }
//   };

#include <string>

namespace ui {

class PenSurface {
 public:
  virtual ~PenSurface() = default;
  // "" when a stroke begun now would draw.
  virtual std::string strokeRefusal() const = 0;
};

}  // namespace ui
