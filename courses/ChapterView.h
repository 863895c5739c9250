#pragma once
// The header of a chapter (nib "ChapterView"): the chapter's number in
// Chinese numerals and its title. Laid out, the title keeps 13 points from
// a number and starts at the number's place without one
// (titleLabelLeftLayout). Also the header of the players' chapter panel.

#include <memory>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
}

class ChapterView : public ui::View {
 public:
  static constexpr const char* kNibName = "ChapterView";

  explicit ChapterView(ui::Rect frame = {});

  std::shared_ptr<ui::Label> numLabel;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::LayoutConstraint> titleLabelLeftLayout;
  std::shared_ptr<ui::LayoutConstraint> titleLabelWidthLayout;

  void layoutSubviews() override;
};
