#pragma once
// The base of most screens: each time one is about to appear it becomes the
// current screen of UtilManager (named in crash reports).

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace ui {
class Button;
}

class BaseViewController : public ui::ViewController {
 public:
  using ui::ViewController::ViewController;

  // What a screen says of content it cannot open: a document that does not
  // read, a banner or notice that names nothing to open.
  static constexpr const char* kCannotOpenText = "内容无效,无法打开";

  // After the platform's own handling: UtilManager's current screen := this.
  void viewWillAppear(bool animated) override;

  // A screen that records study time itself and sends the study record when
  // it is left (the course page, the players): while it is the visible
  // screen, becoming active sends no record of its own.
  virtual bool sendsStudyRecordItself() const { return false; }
};

// Puts the 25 x 25 point "go_back" button on the left of the screen's
// navigation bar, as every screen pushed by code has; a tap runs `onTap`.
std::shared_ptr<ui::Button> setGoBackButton(ui::ViewController& screen, std::function<void()> onTap,
                                            const std::string& name = "goBack");

// The same, calling `action` on the screen while it lives (held weakly).
template <typename T>
std::shared_ptr<ui::Button> setGoBackButton(T& screen, void (T::*action)(), const std::string& name = "goBack") {
  std::weak_ptr<ui::ViewController> weak = screen.sharedController();
  return setGoBackButton(
      static_cast<ui::ViewController&>(screen),
      [weak, action] {
        if (auto self = ui::lockAs<T>(weak)) ((*self).*action)();
      },
      name);
}
