#pragma once
// A row of the download-quality chooser (nib "DemoCell"): the quality's name
// and, on the chosen row, the tick "button_tick".

#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class DemoCell : public ui::TableViewCell {
 public:
  DemoCell();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::ImageView> signImageView;

  // Shows or hides the tick.
  void setTicked(bool ticked);
  void layoutSubviews() override;
};
