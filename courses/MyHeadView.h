#pragma once
// The header of a group section of the home page: the group's title and a
// "more" button that tells the delegate which section it heads. Nib
// "MyHeadView", reuse identifier "MyHeadView".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class MyHeadViewDelegate : public ui::Delegate {
 public:
  virtual void buttonClickWith(int64_t section) {}
};

class MyHeadView : public ui::CollectionReusableView {
 public:
  static constexpr const char* kIdentifier = "MyHeadView";
  static constexpr int64_t kTagBase = 100;

  explicit MyHeadView(ui::Rect frame = {});

  ui::Weak<MyHeadViewDelegate> delegate;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Button> moreButton;

  // The title, and the tag (section + 100) the more button reports; every
  // header shows its more button, whatever `isShow` says.
  void setLabelText(const std::string& text, int64_t row, bool isShow);
  // The more button's action: the delegate hears the section.
  void buttonClick();
};
