#pragma once
// A row of the subject list (nib and reuse identifier "CourseListCell"): the
// subject's picture, its name (wrapped, at most 70 points high), the number
// of its courses and their hours, the numbers in the theme colour.

#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class CourseListCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "CourseListCell";
  static constexpr double kHeight = 90;
  static constexpr double kTitleLimit = 70;

  CourseListCell();
  // The nib's factory (registered under kIdentifier).
  static void registerNib();

  std::shared_ptr<ui::ImageView> subjectImageView;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> countLabel;
  std::shared_ptr<ui::Label> durationLabel;
  std::shared_ptr<ui::ImageView> nextStep;

  void layoutSubviews() override;
};
