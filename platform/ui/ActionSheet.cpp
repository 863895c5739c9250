/*
 * Models an action sheet as an ordered list of titles with three recorded indexes, where -1 means
 * absent. The constructor fixes the order as destructive, others, cancel. For example, a
 * destructive title, two others and a cancel title give indexes 0, 1 and 3. showInView registers
 * the sheet with Application, tapButton tells the delegate the index and then dismisses, and
 * dismissal wraps the removal in will and did calls. The sheet must be owned by a shared_ptr
 * (make) because presenting it uses shared_from_this.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Application.h"

namespace ui {

ActionSheet::ActionSheet(std::optional<std::string> t, ActionSheetDelegate* d, std::optional<std::string> cancel,
                         std::optional<std::string> destructive, std::vector<std::string> others)
    : title(std::move(t)), delegate(d) {
  if (destructive) {
    destructiveIndex_ = 0;
    buttons_.push_back(*destructive);
  }
  // firstOther_ stays -1 when no other titles are given, until addButtonWithTitle sets it.
  if (!others.empty()) firstOther_ = static_cast<int64_t>(buttons_.size());
  for (auto& o : others) buttons_.push_back(std::move(o));
  if (cancel) {
    cancelIndex_ = static_cast<int64_t>(buttons_.size());
    buttons_.push_back(*cancel);
  }
}

std::shared_ptr<ActionSheet> ActionSheet::make(std::optional<std::string> t, ActionSheetDelegate* d,
                                               std::optional<std::string> cancel,
                                               std::optional<std::string> destructive,
                                               std::vector<std::string> others) {
  return std::make_shared<ActionSheet>(std::move(t), d, std::move(cancel), std::move(destructive), std::move(others));
}

int64_t ActionSheet::addButtonWithTitle(const std::string& t) {
  // Added buttons are appended after any cancel button, so the cancel index does not change.
  buttons_.push_back(t);
  int64_t index = static_cast<int64_t>(buttons_.size()) - 1;
  if (firstOther_ < 0) firstOther_ = index;
  return index;
}

std::string ActionSheet::buttonTitleAtIndex(int64_t index) const {
  // Out of range indexes give an empty title instead of failing.
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<size_t>(index)];
}

int64_t ActionSheet::firstOtherButtonIndex() const { return firstOther_; }

void ActionSheet::showInView(View*) {
  if (visible_) return;
  // Holding self keeps the sheet alive through the delegate calls even if the delegate drops its
  // last reference.
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->willPresentActionSheet(*this);
  visible_ = true;
  Application::shared().addActionSheet(self);
}

bool ActionSheet::tapButton(int64_t index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->actionSheetClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

// The animated flag is ignored; dismissal is immediate.
void ActionSheet::dismissWithClickedButtonIndex(int64_t index, bool) {
  if (!visible_) return;
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->actionSheetWillDismissWithButtonIndex(*this, index);
  visible_ = false;
  Application::shared().removeActionSheet(this);
  if (auto* d = delegate.get()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

}  // namespace ui
