#pragma once
// A row of the urgent-notice pop-up (nib "UrgentNoticeCell"): the notice's
// number ("1、") and its title, wrapped over as many lines as it needs.

#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

class UrgentNoticeCell : public ui::TableViewCell {
 public:
  static constexpr double kFontSize = 15;

  UrgentNoticeCell();

  std::shared_ptr<ui::Label> numberLabel;
  std::shared_ptr<ui::Label> titleLabel;

  void layoutSubviews() override;
};
