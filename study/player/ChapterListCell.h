#pragma once
// A lesson row of the players' chapter panel (nib "ChapterListCell", also
// its reuse identifier): the lesson's number and title.

#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

class ChapterListCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "ChapterListCell";

  ChapterListCell();

  std::shared_ptr<ui::Label> numLabel;
  std::shared_ptr<ui::Label> titleLabel;

  void layoutSubviews() override;
};
