/*
 * Builds the quality picker: three round bordered buttons tagged 100 to 102 in a centred row, and
 * a tap gesture on the dimmed background that hides it. A click hides the picker and marks the
 * chosen button. It then stores tag - 100 under the play quality user default, schedules a second
 * hide on the main run loop after kHideDelay seconds, and tells the delegate the tag. hideTask_
 * holds the id of the pending hide, so that a later click replaces it and the destructor cancels
 * it.
 */
#include "study/player/DefinitionView.h"

#include "platform/base/AppContext.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "study/player/LessonMedia.h"

namespace {
const ui::Color kOrange = ui::Color::rgb(255, 128, 0);
const char* const kTitles[] = {"流畅", "标清", "高清"};
}  // namespace

DefinitionView::DefinitionView(ui::Rect frame) : ui::View(frame) { config(); }

DefinitionView::~DefinitionView() {
  // The posted hide captures this, so it is cancelled here. When no main loop exists, the cancel
  // is skipped.
  if (hideTask_)
    if (auto* loop = base::RunLoop::mainIfAny()) loop->cancel(hideTask_);
}

void DefinitionView::config() {
  name = "definitionView";
  setHidden(true);
  setBackgroundColor(ui::Color::white(0, 0.7));
  const double W = bounds().width(), H = bounds().height();
  for (int i = 0; i < 3; ++i) {
    auto button = ui::Button::make(ui::ButtonType::Custom,
                                   {i * 130 + (W - 240 - 100) / 2, H / 2 - 15, 80, 30});
    button->setBackgroundColor(ui::Color::clearColor());
    button->layer().borderColor = ui::Color::whiteColor();
    button->layer().borderWidth = 1.0;
    button->layer().cornerRadius = 15.0;
    button->setTitle(kTitles[i]);
    button->setTitleColor(ui::Color::whiteColor());
    // Tags 100 + i let the click store tag - kFirstTag as quality 0 to 2, and let
    // showDefinitionView match its index against the tag.
    button->tag = kFirstTag + i;
    button->addTarget(ui::TouchUpInside, [this](ui::Control& c) { buttonClicke(static_cast<ui::Button&>(c)); });
    addSubview(button);
  }
  // A tap outside the buttons only hides the view: nothing is stored and the delegate is not told.
  auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapGesture(); });
  addGestureRecognizer(tap);
}

void DefinitionView::showDefinitionView(bool show, int64_t index) {
  setHidden(!show);
  // Subviews that are not buttons are skipped. An index outside 100 to 102 leaves every button
  // white and unselected.
  for (const auto& sub : subviews()) {
    auto* button = dynamic_cast<ui::Button*>(sub.get());
    if (!button) continue;
    const bool marked = button->tag == index;
    button->layer().borderColor = marked ? kOrange : ui::Color::whiteColor();
    button->layer().borderWidth = marked ? 2.0 : 1.0;
    button->setTitleColor(marked ? kOrange : ui::Color::whiteColor());
    button->setSelected(marked);
  }
}

void DefinitionView::buttonClicke(ui::Button& button) {
  const int64_t tag = button.tag;
  // Hides the picker and marks the tapped button, so the next showing starts with it marked.
  showDefinitionView(false, tag);
  auto& defaults = base::AppContext::current().userDefaults();
  // lessonmedia::playQuality reads this key, so the next sourceOf streams the chosen quality file.
  defaults.setInteger(lessonmedia::kChangeDefinition, tag - kFirstTag);
  defaults.synchronize();
  // Only one hide is pending at a time; an earlier one is cancelled before the new one is posted.
  if (hideTask_) base::RunLoop::main().cancel(hideTask_);
  hideTask_ = base::RunLoop::main().postAfter(kHideDelay, [this] {
    // The id is cleared when the task runs, so the destructor does not cancel a task that has
    // already finished.
    hideTask_ = 0;
    setHidden(true);
  });
  // The delegate is told after the default is stored, so a delegate that reloads through sourceOf
  // already sees the new quality.
  if (auto* d = delegate.get()) d->definitionButtonClick(tag);
}

void DefinitionView::tapGesture() { setHidden(true); }
