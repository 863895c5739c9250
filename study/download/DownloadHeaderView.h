#pragma once
// The section header of the download list (nib "DownloadHeaderView"): the
// course's title as a label and as a button over it; a tap on the button
// tells the delegate the section.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class DownloadHeaderViewDelegate : public ui::Delegate {
 public:
  virtual void titleButtonClickAction(int64_t section) {}
};

class DownloadHeaderView : public ui::View {
 public:
  static constexpr const char* kNibName = "DownloadHeaderView";

  explicit DownloadHeaderView(ui::Rect frame = {});

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Button> titleButton;
  ui::Weak<DownloadHeaderViewDelegate> delegate;

  // The title label shows the text; the button's tag becomes the section.
  void setLabelText(const std::string& text, int64_t row);
  // The delegate hears the button's tag, when there is a delegate.
  void buttonClickAction(ui::Button& button);
  void layoutSubviews() override;
  // One line: the course title, tappable as "@titleButton".
  void describe(ui::DescribeContext& context) const override;
};
