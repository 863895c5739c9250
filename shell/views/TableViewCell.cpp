#include "shell/views/TableViewCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

void TableViewCell::layoutSubviews() {
  const int64_t level = indentationLevel;
  if (level == 0) {
    ui::TableViewCell::layoutSubviews();
    return;
  }
  // Where an unindented cell puts the picture, whatever the standard layout
  // itself does with the indentation; the rest of the cell keeps the
  // standard layout at its level.
  indentationLevel = 0;
  ui::TableViewCell::layoutSubviews();
  ui::ImageView* picture = imageView();
  const ui::Rect unindented = picture->frame();
  indentationLevel = level;
  ui::TableViewCell::layoutSubviews();
  // The standard layout places only a picture that has an image; moving any
  // other would add up over layout passes.
  if (!picture->image()) return;
  picture->setFrame(unindented.offsetBy(static_cast<double>(level) * indentationWidth, 0));
}
