#pragma once
// The keyboard's accessory bar: a black bar with a done button "完成" at
// the right that tells its delegate to end editing.
//
//   auto bar = std::make_shared<ToolBarView>(ui::Rect{0, 0, 320, 30});
//   bar->toolDelegate = this;            // resignKeyBoard() on "完成"
//   textView->setInputAccessoryView(bar);

#include <memory>

#include "platform/ui/Toolbar.h"
#include "platform/ui/Weak.h"

class ToolBarViewDelegate : public ui::Delegate {
 public:
  virtual void resignKeyBoard() {}
};

class ToolBarView : public ui::Toolbar {
 public:
  static constexpr const char* kDoneTitle = "完成";

  explicit ToolBarView(ui::Rect frame);

  ui::Weak<ToolBarViewDelegate> toolDelegate;

  // The done button's action: tells the delegate, when there is one.
  void resignKeyboard();
};
