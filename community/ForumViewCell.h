#pragma once
// A thread of a discussion board (nib "ForumViewCell"): its title, the date
// it was posted, the author, the view and reply counts and its text, which a
// long thread shows folded to the lines that fit in kFoldedTextHeight, with
// the fold button under it. The thread list decides the fold (the thread's
// contentH, isShow, isOpen) before the cell is filled; the cell only shows it.
//
//   title                                  (17 pt, wrapped)
//   author  date               浏览 N  回复 N
//   text                                   (15 pt, contentH high)
//   [fold button]                          (20 pt when shown, else 0)
//
// THREADS: main thread.

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
class Control;
class Label;
class LayoutConstraint;
struct Event;
}  // namespace ui

class Thread;

// Told when the fold button of a cell is pressed, with the touch that
// pressed it (the table finds the row under it).
class ForumViewCellDelegate : public ui::Delegate {
 public:
  virtual void buttonClicked(ui::Control& sender, const ui::Event* event) = 0;
};

class ForumViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "ForumViewCell";
  static constexpr const char* kReuseIdentifier = "forumcell";
  static constexpr double kTitleFontSize = 17;
  static constexpr double kContentFontSize = 15;
  static constexpr const char* kOpenImage = "btn_group_open@2x";
  static constexpr const char* kCloseImage = "btn_group_close@2x";
  static constexpr int64_t kFoldedTag = 8;    // pressing unfolds
  static constexpr int64_t kUnfoldedTag = 9;  // pressing folds
  static constexpr double kButtonHeight = 20;

  ForumViewCell();
  // Registers the nib "ForumViewCell"; later calls do nothing.
  static void registerNib();

  // --- outlets (set by the nib)
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> timeLabel;
  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> browseLabel;
  std::shared_ptr<ui::Label> replyLabel;
  std::shared_ptr<ui::Label> contentLabel;
  std::shared_ptr<ui::Button> contentButton;
  std::shared_ptr<ui::View> moveView;
  std::shared_ptr<ui::LayoutConstraint> contentLabelHeightLayout;
  std::shared_ptr<ui::LayoutConstraint> contentButtonHeightLayout;
  std::shared_ptr<ui::LayoutConstraint> contentButtonTopLayout;
  std::shared_ptr<ui::LayoutConstraint> contentButtonBottomLayout;

  std::shared_ptr<Thread> thread;
  ui::Weak<ForumViewCellDelegate> delegate;

  // Fills the cell from a thread whose contentH and isShow are set.
  void setThread(const std::shared_ptr<Thread>& shown);
  // The fold button's action: passes the press on to the delegate.
  void contentButtonClicked(ui::Control& sender, const ui::Event* event);

  void layoutSubviews() override;
  // As the row reads: a folded text only as far as its lines show, then "…".
  std::string summary() const override;
};
