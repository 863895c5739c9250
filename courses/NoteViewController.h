#pragma once
// The course page's fourth page, scene "NoteViewController": the signed-in
// user's free-text note on the course. It lives on the server only: loaded
// when the page is made, saved by the save button (only for an elected
// course). Swiping up on the editor starts editing, swiping down ends it;
// the course page moves its header out of the way while the note is edited.
//
// The note asked for when the page is made may come late: once the member
// has typed or saved, an answer asked for before is older than the editor
// and is left out, so it never replaces what the member wrote (nor does a
// next save write that older note back). One save at a time; a save whose answer was
// lost reads the note back and tells what the server holds (saved, or
// failed), or that the outcome is unknown when that read fails too.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"
#include "shell/views/ToolBarView.h"

namespace ui {
class Button;
}

class NoteViewControllerDelegate : public ui::Delegate {
 public:
  // NO: editing starts (the note should fill the page); YES: it ended.
  virtual void scrollNoteDown(bool down) {}
};

class NoteViewController : public BaseViewController, public ui::TextViewDelegate, public ToolBarViewDelegate {
 public:
  static constexpr const char* kSavedText = "保存成功！";
  static constexpr const char* kSaveFailedText = "保存失败！";
  static constexpr const char* kNotElectedText = "请先参加该课程";
  // The answer was lost and the note could not be read back.
  static constexpr const char* kSaveUnknownText = "笔记保存结果未知,请稍后重试";

  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Button> saveButton;
  int64_t courseID = 0;
  ui::Weak<NoteViewControllerDelegate> delegate;
  std::shared_ptr<ui::SwipeGestureRecognizer> upSwipe;
  std::shared_ptr<ui::SwipeGestureRecognizer> downSwipe;

  void loadView() override;
  void viewDidLoad() override;

  // Fetches the note; a 200 answer that is not blank replaces the editor's text.
  void loadData();
  void loadAllView();
  void loadGesture();
  // Saves the note.
  void buttonClick();
  void swipe(ui::SwipeGestureRecognizer& recognizer);
  // The editor gives up the keyboard; the delegate hears scrollNoteDown(YES).
  void resignKeyBoard() override;

  void textViewDidBeginEditing(ui::TextView& textView) override;
  void textViewDidChange(ui::TextView& textView) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  // The editor's text in the note's style.
  void showNote(const std::string& text);
  // Changes the member made (typing, saving): an answer asked for before
  // the last of them is older than the editor.
  uint64_t edits_ = 0;
};
