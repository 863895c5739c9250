#pragma once
// An action sheet: an optional title and buttons. The destructive button
// (when given) comes first, then the others, and the cancel button last:
// with "拍照", "从手机相册选择" and cancel "取消" the indexes are 0, 1, 2. Shown in
// the application's list of what is on screen; a tap on a button tells the
// delegate the index.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Weak.h"

namespace ui {

class ActionSheet;
class View;

class ActionSheetDelegate : public Delegate {
 public:
  virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int64_t buttonIndex) {}
  virtual void actionSheetCancel(ActionSheet& actionSheet) {}
  virtual void willPresentActionSheet(ActionSheet& actionSheet) {}
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& actionSheet, int64_t buttonIndex) {}
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& actionSheet, int64_t buttonIndex) {}
};

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  ActionSheet(std::optional<std::string> title, ActionSheetDelegate* delegate,
              std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
  static std::shared_ptr<ActionSheet> make(std::optional<std::string> title, ActionSheetDelegate* delegate,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::optional<std::string> destructiveButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {});

  std::optional<std::string> title;
  Weak<ActionSheetDelegate> delegate;
  int64_t tag = 0;

  int64_t addButtonWithTitle(const std::string& title);
  std::string buttonTitleAtIndex(int64_t index) const;
  int64_t numberOfButtons() const { return static_cast<int64_t>(buttons_.size()); }
  int64_t cancelButtonIndex() const { return cancelIndex_; }
  int64_t destructiveButtonIndex() const { return destructiveIndex_; }
  int64_t firstOtherButtonIndex() const;
  const std::vector<std::string>& buttonTitles() const { return buttons_; }

  // Where it was shown from (recorded).
  void showInView(View* view);
  void showFromTabBar(View* tabBar) { showInView(tabBar); }
  void showFromToolbar(View* toolbar) { showInView(toolbar); }
  bool isVisible() const { return visible_; }

  bool tapButton(int64_t index);
  void dismissWithClickedButtonIndex(int64_t index, bool animated);

 private:
  std::vector<std::string> buttons_;
  int64_t cancelIndex_ = -1;
  int64_t destructiveIndex_ = -1;
  int64_t firstOther_ = -1;
  bool visible_ = false;
};

}  // namespace ui
