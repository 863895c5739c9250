/*
 * Builds the landscape PDF viewer: a PPTDetailView fitted to the screen, a page label, edit, save,
 * undo and back buttons, a colour panel and two swipe recognizers, each wired through a weak
 * reference so no action keeps the controller alive. beginEditing enters edit mode and doSave
 * leaves it by handing the strokes to the page view's save. The save's completion either returns
 * to viewing or restores edit mode with a message. The saving_ ticket ties the saving overlay to
 * this controller: it is dismissed when the save ends or the screen goes. enableEditing is called
 * again wherever hasPages or isSaving may have changed.
 */
#include "study/docs/PPTViewController.h"

#include "platform/base/Dispatch.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace {

constexpr double kButtonSize = 35;
constexpr double kCornerRadius = 4;

// Wraps a button handler so it holds the controller only weakly: a tap after the controller is
// gone, or from a control that is not a button, does nothing.
template <typename Fn>
ui::Control::Action buttonAction(std::weak_ptr<ui::ViewController> weak, Fn fn) {
  return [weak, fn](ui::Control& sender) {
    auto self = ui::lockAs<PPTViewController>(weak);
    if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) fn(*self, *button);
  };
}

}  // namespace

unsigned PPTViewController::supportedInterfaceOrientations() const { return ui::OrientationMaskLandscapeRight; }

std::shared_ptr<ui::Button> PPTViewController::squareButton(const ui::Rect& frame, const std::string& name,
                                                            const std::string& image) {
  auto button = std::make_shared<ui::Button>(frame);
  button->name = name;
  button->setImage(ui::Image::named(image));
  button->layer().cornerRadius = kCornerRadius;
  button->setBackgroundColor(ui::Color::white(0, 0.5));
  return button;
}

void PPTViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  ui::View& root = *view();
  root.setBackgroundColor(ui::Color::blackColor());
  // The view still has its portrait metrics here; it is shown in landscape.
  const double W = root.bounds().height(), H = root.bounds().width();
  std::weak_ptr<ui::ViewController> weak = sharedController();

  pptView = std::make_shared<PPTDetailView>(ui::Rect{});
  pptView->fitArea = {W, H};
  // fitArea is set before the document opens, so each page later shown with setViewPage is fitted
  // into the same landscape area as this first frame.
  pptView->initPDF(filepath);
  const ui::Rect pageFrame = PPTDetailView::fittedFrame(pptView->pdfWidth, pptView->pdfHeight, {W, H});
  pptView->setPdfFrame(pageFrame);
  root.addSubview(pptView);

  // A 70 by 25 label whose right edge sits 5 points inside the page frame's right edge, with its
  // top 30 points above the frame's height. For example, a frame at x 0 and 1024 wide puts the
  // label at x 949.
  pptPage = std::make_shared<ui::Label>(
      ui::Rect{pageFrame.x() + pageFrame.width() - 75, pageFrame.height() - 30, 70, 25});
  pptPage->name = "pptPage";
  pptPage->setBackgroundColor(ui::Color::white(0, 0.7));
  pptPage->layer().cornerRadius = kCornerRadius;
  pptPage->textColor = ui::Color::whiteColor();
  pptPage->textAlignment = ui::TextAlignment::Center;
  root.addSubview(pptPage);
  // Needs both the label and the page view; a document without pages shows "0/0".
  loadPage();

  // Right-hand column: at x W - 43 a 35-point button leaves an 8-point margin. Edit is at the top;
  // undo sits 35 points above the bottom, with save 2 points above it.
  edit = squareButton({W - 43, 20, kButtonSize, kButtonSize}, "edit", "edit");
  edit->setImage(ui::Image::named("edit_down"), ui::StateSelected);
  edit->addTarget(ui::TouchUpInside, buttonAction(weak, [](PPTViewController& s, ui::Button& b) { s.doEdit(b); }));
  // Comes after both the button and the page view exist; the button stays disabled for a document
  // without pages.
  enableEditing();
  root.addSubview(edit);
  save = squareButton({W - 43, H - 72, kButtonSize, kButtonSize}, "save", "save");
  save->showsTouchWhenHighlighted = true;
  save->addTarget(ui::TouchUpInside, buttonAction(weak, [](PPTViewController& s, ui::Button&) { s.doSave(); }));
  root.addSubview(save);
  undo = squareButton({W - 43, H - 35, kButtonSize, kButtonSize}, "undo", "undo");
  undo->showsTouchWhenHighlighted = true;
  undo->addTarget(ui::TouchUpInside, buttonAction(weak, [](PPTViewController& s, ui::Button& b) { s.doUndo(b); }));
  root.addSubview(undo);

  // One handler serves both recognizers; PPTDetailView::oneFingerSwipe reads the direction from
  // the recognizer it is given.
  auto swipe = [weak](ui::GestureRecognizer& r) {
    auto self = ui::lockAs<PPTViewController>(weak);
    if (auto* s = dynamic_cast<ui::SwipeGestureRecognizer*>(&r); self && s) self->oneFingerSwipe(*s);
  };
  oneFingerSwiperight = std::make_shared<ui::SwipeGestureRecognizer>(swipe);
  oneFingerSwiperight->direction = ui::SwipeRight;
  root.addGestureRecognizer(oneFingerSwiperight);
  oneFingerSwipeleft = std::make_shared<ui::SwipeGestureRecognizer>(swipe);
  oneFingerSwipeleft->direction = ui::SwipeLeft;
  root.addGestureRecognizer(oneFingerSwipeleft);

  // 40 wide and 175 high, which fits five 35-point colour buttons. Its y is 55 + (H - 302) / 2:
  // with H = 768 that is 288.
  colorView = std::make_shared<ui::View>(ui::Rect{W - 48, 55 + (H - 302) / 2, 40, 175});
  colorView->name = "colorView";
  colorView->setBackgroundColor(ui::Color::white(1, 0.3));
  colorView->layer().cornerRadius = kCornerRadius;
  root.addSubview(colorView);
  initColorView();
  // The pen's controls start hidden; fade(1.0) in beginEditing shows them.
  colorView->setAlpha(0);
  undo->setAlpha(0);
  save->setAlpha(0);

  auto back = squareButton({10, 20, kButtonSize, kButtonSize}, "goBack", "go_back35");
  back->addTarget(ui::TouchUpInside, buttonAction(weak, [](PPTViewController& s, ui::Button&) { s.goBack(); }));
  root.addSubview(back);
}

// Buttons are tagged 1 to 5, the same indices "PenColor" stores. Only the one equal to the stored
// value starts selected, so a stored value outside 1 to 5 selects none.
void PPTViewController::initColorView() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const int64_t chosen = base::UserDefaults::standard().integerForKey(TiledPDFView::kPenColorKey);
  for (int i = 1; i <= kColorCount; ++i) {
    // x = (40 - 35) / 2 = 2.5 centres each button in the panel; y = 35 * (i - 1) places button 5
    // at 140, filling the 175-point height.
    auto button = std::make_shared<ui::Button>(ui::Rect{(40 - kButtonSize) / 2, kButtonSize * (i - 1), kButtonSize, kButtonSize});
    button->name = base::strings::format("color%d", i);
    button->tag = i;
    button->setImage(ui::Image::named(base::strings::format("color%d", i)));
    button->setImage(ui::Image::named(base::strings::format("color%d_down", i)), ui::StateSelected);
    button->setSelected(chosen == i);
    button->addTarget(ui::TouchUpInside,
                      buttonAction(weak, [](PPTViewController& s, ui::Button& b) { s.selectColor(b); }));
    colorView->addSubview(button);
  }
}

void PPTViewController::loadPage() {
  if (!pptPage || !pptView) return;
  // For example, page 3 of 12 reads "3/12".
  pptPage->setText(base::strings::format("%d/%d", pptView->pageNumber, pptView->pageCount));
}

// The block captures shared pointers, so the three views stay alive for the length of the
// animation.
void PPTViewController::fade(double alpha) {
  std::shared_ptr<ui::View> panel = colorView, u = undo, s = save;
  ui::View::animate(kFadeDuration, [panel, u, s, alpha] {
    panel->setAlpha(alpha);
    u->setAlpha(alpha);
    s->setAlpha(alpha);
  });
}

void PPTViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // The same words for a lesson file and for a copy of saved notes that
  // does not read; the second still shows the lesson's own file.
  if (!pptView->hasPages() || pptView->savedNotesUnreadable())
    ShowManager::sharedManager().showInfo(kCannotOpenText, view());
}

void PPTViewController::enableEditing() { edit->setEnabled(pptView->hasPages() && !pptView->isSaving()); }

// The button is deselected before saving; a refused or failed save calls beginEditing, which
// selects it again.
void PPTViewController::doEdit(ui::Button& sender) {
  if (sender.isSelected()) {
    sender.setSelected(false);
    doSave();
    return;
  }
  // Nothing to draw on, or a save still writing the copy the strokes would
  // be saved over.
  if (!pptView->hasPages() || pptView->isSaving()) return;
  beginEditing();
}

// Scrolling is turned off so finger moves become strokes instead of panning the page. Swipes are
// turned off so they do not turn the page while drawing.
void PPTViewController::beginEditing() {
  edit->setSelected(true);
  pptView->scrollEnabled = false;
  pptView->setDrawStatus(true);
  oneFingerSwiperight->enabled = false;
  oneFingerSwipeleft->enabled = false;
  fade(1.0);
}

void PPTViewController::doSave() {
  // A document without pages has nothing to save, and a save running is
  // not joined by another: the page view refuses both.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const bool started = pptView->save([weak](PPTDetailView::SaveOutcome outcome) {
    auto self = ui::lockAs<PPTViewController>(weak);
    if (!self) return;
    ShowManager& show = ShowManager::sharedManager();
    // The ticket is cleared, so viewWillDisappear later has nothing of this save to dismiss.
    show.dismiss(self->saving_);
    self->saving_ = ShowManager::kNoTicket;
    // isSaving is false by now, so the edit button comes back. The label is refreshed because the
    // page has been shown again.
    self->enableEditing();
    self->loadPage();
    if (outcome == PPTDetailView::SaveOutcome::Written) return;
    // Nothing was saved: the strokes stay to be saved again.
    self->beginEditing();
    show.showInfo(outcome == PPTDetailView::SaveOutcome::OutOfSpace ? kNoSpaceText : kSaveFailedText, self->view());
  });
  // A refusal has two causes: there are no pages, or another save of the lesson's copy runs. Only
  // the second, told apart by hasPages and !isSaving, puts the viewer back into edit mode.
  if (!started) {
    // Another viewer's save of the lesson's notes still writes the copy:
    // the strokes stay on the page, to be saved once it is written.
    if (pptView->hasPages() && !pptView->isSaving()) {
      beginEditing();
      ShowManager::sharedManager().showInfo(kSaveWaitText, view());
    }
    return;
  }
  // The overlay is dropped when another is up; the page view's own state
  // then still keeps a second save away.
  saving_ = ShowManager::sharedManager().showWithInfo(kSavingText, view());
  // isSaving is now true, so this call disables the edit button until the completion runs.
  enableEditing();
  pptView->scrollEnabled = true;
  pptView->setDrawStatus(false);
  oneFingerSwiperight->enabled = true;
  oneFingerSwipeleft->enabled = true;
  fade(0);
  edit->setSelected(false);
}

void PPTViewController::doUndo(ui::Button&) { pptView->undo(); }

// Every button in the panel is deselected before the sender is selected, so exactly one stays
// chosen. The tag is stored as its decimal text, for example "3".
void PPTViewController::selectColor(ui::Button& sender) {
  for (const auto& v : colorView->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v.get())) b->setSelected(false);
  sender.setSelected(true);
  auto& defaults = base::UserDefaults::standard();
  defaults.setString(TiledPDFView::kPenColorKey, base::strings::format("%lld", static_cast<long long>(sender.tag)));
  defaults.synchronize();
  // Only strokes drawn after this take the new colour; strokes already on the page keep theirs.
  pptView->setPenTool();
}

void PPTViewController::goBack() { dismissViewController(true); }

void PPTViewController::oneFingerSwipe(ui::SwipeGestureRecognizer& recognizer) {
  pptView->oneFingerSwipe(recognizer);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The label is refreshed kPageLabelDelay seconds after the swipe, through a weak reference, so a
  // controller gone by then is left alone.
  dispatch::after(kPageLabelDelay, [weak] {
    if (auto self = ui::lockAs<PPTViewController>(weak)) self->loadPage();
  });
}

void PPTViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // A save still writing finishes on its own; its overlay goes with the screen.
  ShowManager::sharedManager().dismiss(saving_);
  saving_ = ShowManager::kNoTicket;
}
