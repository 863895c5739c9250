#pragma once
// A table cell whose picture moves right with its indentation: after the
// standard layout, the image view sits indentationLevel x indentationWidth
// right of where an unindented cell puts it, keeping its size and vertical
// position. At level 0 it lays out as a plain cell.

#include <string>

#include "platform/ui/TableViewCell.h"

class TableViewCell : public ui::TableViewCell {
 public:
  explicit TableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                         std::string reuseIdentifier = "")
      : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

  void layoutSubviews() override;
};
