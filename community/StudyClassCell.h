#pragma once
// The row of the training-class lists (nib and reuse identifier
// "StudyClassCell"): the class name, its training type and period, its
// introduction (folded to 54 points with an unfold button when longer) and
// one action button: sign up, the sign-up state, or the class's exams.
//
//   cell->delegate = screen;        // gets both buttons' taps
//   cell->setUserClazz(clazz);
//
// The fold button carries tag 2 (unfold) or 3 (fold); the action button tag
// 1. The action button shows only where the class's state allows it (see
// setUserClazz).
//
// Main thread.

#include <memory>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/Weak.h"

class UserClazz;

namespace ui {
class Button;
class Control;
class Label;
struct Event;
}  // namespace ui

class StudyClassCellDelegate : public ui::Delegate {
 public:
  // A button of the row was tapped; the event's touch tells the row.
  virtual void buttonClickedWith(ui::Button& button, const ui::Event* event) {}
};

class StudyClassCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "StudyClassCell";
  static constexpr double kTextWidth = 290;
  static constexpr double kTitleFontSize = 17;
  static constexpr double kIntroductionFontSize = 15;
  // The introduction folds to this height.
  static constexpr double kFoldedHeight = 54;
  static constexpr int64_t kActionTag = 1;
  static constexpr int64_t kUnfoldTag = 2;
  static constexpr int64_t kFoldTag = 3;

  StudyClassCell();
  static void registerNib();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> trainingLabel;
  std::shared_ptr<ui::Label> timestampLabel;
  std::shared_ptr<ui::Label> introductionLabel;
  std::shared_ptr<ui::View> moveView;
  std::shared_ptr<ui::Button> moveButton;
  std::shared_ptr<ui::Button> verifyButton;
  std::shared_ptr<UserClazz> userClazz;
  ui::Weak<StudyClassCellDelegate> delegate;

  // Fills the row and sets up its two buttons.
  void setUserClazz(const std::shared_ptr<UserClazz>& clazz);
  // The action button of a class not hidden outright: shown for the
  // all-classes list; for an own class only when it has exams.
  void judgeUser();
  void buttonClick(ui::Button& button, const ui::Event* event);
  void layoutSubviews() override;

  // The introduction's full height and its height folded (at most 54).
  static double introductionHeight(const std::string& text);
  static double foldedIntroductionHeight(const std::string& text);
  static double titleHeight(const std::string& text);
};
