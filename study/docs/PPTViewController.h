#pragma once
// The full-screen viewer of a PDF lesson (courseware type 2), in landscape
// with the home button on the right: one page at a time fitted to the
// screen, paged by one-finger swipes with a page curl, zoomed 1 to 2 times,
// and an edit mode in which the user draws pen strokes on the page in one
// of five colours, undoes them and saves them into the lesson's annotated
// copy (PPTDetailView), which the viewer shows from then on.
//
// Presented modally by the course page and the download list (scene
// "PPTViewController", as a PdfLesson), which set `filepath` (the lesson's
// "1.pdf", known to exist) before the view loads.
// The pen colour persists in the user default "PenColor" ("1" to "5").
//
//   viewing --edit--> editing --edit or save--> saving --file written--> viewing
//                                                saving --not written--> editing
//   the back button leaves from any state; strokes not saved are dropped.
//
// A save that could not be written says so ("存储空间不足" when the disk is
// full, "保存失败" otherwise) and goes back to edit mode with the strokes
// kept on the page; the copy saved before stays as it was.
//
// While a save runs the edit button is disabled and neither edit mode nor
// another save can start, by the viewer's own state: its "保存中..."
// overlay is not shown when another overlay is up. A save asked for while
// another viewer's save of the lesson's notes still writes (one left under
// its overlay) is not started: "笔记正在保存,请稍后再试", and the viewer
// stays in edit mode with its strokes.
//
// A document that cannot be opened (not a PDF, cut short, locked by a
// password, a first page without size) shows a black page "0/0", says
// "内容无效,无法打开" when it appears, and has no edit mode: the edit
// button stays disabled. A lesson whose copy with saved notes cannot be
// opened shows the lesson's file and says "内容无效,无法打开" too (the
// description tells which file did not read); a save
// sets that copy aside rather than write over it (PPTDetailView).
//
// THREADS: main thread; the save writes on the background pool.

#include <memory>
#include <string>
#include <vector>

#include "core/util/ShowManager.h"
#include "shell/BaseViewController.h"
#include "study/docs/PPTDetailView.h"
#include "study/player/LessonScreens.h"

namespace ui {
class Button;
class Label;
class SwipeGestureRecognizer;
class View;
}  // namespace ui

class PPTViewController : public BaseViewController, public PdfLesson {
 public:
  static constexpr const char* kSceneIdentifier = "PPTViewController";
  static constexpr const char* kSavingText = "保存中...";
  static constexpr const char* kNoSpaceText = "存储空间不足";
  static constexpr const char* kSaveFailedText = "保存失败";
  static constexpr const char* kSaveWaitText = "笔记正在保存,请稍后再试";
  static constexpr double kFadeDuration = 0.3;
  static constexpr double kPageLabelDelay = 0.5;
  static constexpr int kColorCount = 5;

  std::string filepath;
  std::shared_ptr<PPTDetailView> pptView;
  std::shared_ptr<ui::Label> pptPage;
  std::shared_ptr<ui::SwipeGestureRecognizer> oneFingerSwiperight;
  std::shared_ptr<ui::SwipeGestureRecognizer> oneFingerSwipeleft;
  std::shared_ptr<ui::View> colorView;
  std::shared_ptr<ui::Button> edit;
  std::shared_ptr<ui::Button> save;
  std::shared_ptr<ui::Button> undo;

  void setFilepath(const std::string& path) override { filepath = path; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return true; }

  // --- actions
  void doEdit(ui::Button& sender);
  void doSave();
  void doUndo(ui::Button& sender);
  void selectColor(ui::Button& sender);
  void goBack();
  void oneFingerSwipe(ui::SwipeGestureRecognizer& recognizer);
  // "page/pages" of the page shown.
  void loadPage();
  void initColorView();

 private:
  std::shared_ptr<ui::Button> squareButton(const ui::Rect& frame, const std::string& name, const std::string& image);
  void fade(double alpha);
  // Strokes on, paging and scrolling off, the pen's controls shown.
  void beginEditing();
  // The edit button takes taps only with pages to draw on and no save
  // running.
  void enableEditing();
  ShowManager::Ticket saving_ = ShowManager::kNoTicket;
};
