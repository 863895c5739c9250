/*
 * A one-line input bar that grows with its text and sends chat messages for relationID. loadView
 * builds the bar, viewDidLoad adds keyboard observers (removed in viewDidDisappear), and each text
 * change enables the send button and resizes the bar. Two frames are kept: oriFrame, set once,
 * where keyboardWillHide puts the bar back, and inputViewOriFrame, which follows text growth and
 * is what the keyboard raises. The delegate is told the bar's frame after each move or resize.
 * sendMessage holds an InFlight key for relationID until its answer comes.
 */
#include "community/InputViewController.h"

#include <cmath>

#include "core/net/ReadBack.h"
#include "core/net/DataManager.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Unicode.h"
#include "platform/ui/Window.h"

namespace {

// The application's topmost window (the last of its windows).
std::shared_ptr<ui::View> topmostWindow() {
  const auto& windows = ui::Application::shared().windows();
  // With no windows this gives null, and callers then show the overlay without a window.
  return windows.empty() ? nullptr : std::static_pointer_cast<ui::View>(windows.back());
}

}  // namespace

void InputViewController::initInputViewController(const ui::Rect& frame) {
  view()->setFrame(frame);
  // Both saved frames start as the given frame. Call this before the keyboard or the text moves
  // the bar, since both work from these frames.
  oriFrame = frame;
  inputViewOriFrame = frame;
}

void InputViewController::loadView() {
  // The bar's layout: the input on the left, the send button on the right.
  auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kBarHeight});
  bar->setBackgroundColor(ui::Color::white(0.95));
  textView = std::make_shared<ui::TextView>(ui::Rect{8, 5, 244, kOneLineHeight});
  textView->name = "textView";
  textView->font = ui::Font::system(16);
  // The 320 pt bar is only a starting layout. The masks let the text widen and grow taller, while
  // the send button keeps to the right and bottom.
  textView->autoresizingMask = ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth;
  bar->addSubview(textView);
  sendButton = std::make_shared<ui::Button>(ui::Rect{260, 5, 52, kOneLineHeight}, ui::ButtonType::System);
  sendButton->name = "sendButton";
  sendButton->setTitle("发送");
  // Stays disabled until a text change puts something in.
  sendButton->setEnabled(false);
  sendButton->autoresizingMask = ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleLeftMargin;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  sendButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<InputViewController>(weak)) self->sendMessage();
  });
  bar->addSubview(sendButton);
  setView(bar);
}

void InputViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto& center = base::NotificationCenter::defaultCenter();
  center.addObserver(this, ui::kKeyboardWillShow, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<InputViewController>(weak)) self->keyboardWillShow(n);
  });
  center.addObserver(this, ui::kKeyboardWillHide, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<InputViewController>(weak)) self->keyboardWillHide(n);
  });
  textView->layer().borderWidth = 1;
  textView->layer().borderColor = ui::Color::rgb(200, 200, 200);
  textView->layer().cornerRadius = 4;
  textView->delegate = this;
  textView->lineBreakMode = ui::LineBreakMode::CharWrap;
}

void InputViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  base::NotificationCenter::defaultCenter().removeObserver(this);
}

void InputViewController::tellFrame() {
  if (auto* d = delegate.get()) d->inputViewFrameChang(view()->frame());
}

void InputViewController::keyboardWillShow(const base::Notification& notification) {
  // Only a bar on screen follows the keyboard.
  if (!view()->window()) return;
  auto move = ui::KeyboardMove::from(notification);
  if (!move) return;
  // The end frame arrives in window coordinates; converting it into the bar's coordinates gives
  // the height to lift by.
  const ui::Rect keyboard = view()->convertRectFrom(move->frameEnd, nullptr);
  // A resting frame at y 524 with a 216 pt keyboard is raised to y 308.
  const ui::Rect raised = inputViewOriFrame.offsetBy(0, -keyboard.height());
  auto bar = view();
  ui::View::animate(move->duration, [bar, raised] { bar->setFrame(raised); });
  // The delegate is told at once, not when the animation ends.
  tellFrame();
}

void InputViewController::keyboardWillHide(const base::Notification& notification) {
  auto move = ui::KeyboardMove::from(notification);
  const double duration = move ? move->duration : ui::Keyboard::shared().animationDuration;
  auto bar = view();
  // The bar goes back to oriFrame, the frame set by initInputViewController.
  const ui::Rect placed = oriFrame;
  ui::View::animate(duration, [bar, placed] { bar->setFrame(placed); });
  tellFrame();
}

void InputViewController::textViewDidChange(ui::TextView&) {
  sendButton->setEnabled(!textView->text().empty());
  changInpuViewFrame();
}

void InputViewController::changInpuViewFrame() {
  // The height the text needs at its current width, with no limit on height.
  const double needed = textView->sizeThatFits({textView->bounds().width(), 0}).height;
  if (needed > kMaxTextHeight) {
    // The bar grows no further: the end of the text stays in view.
    if (!textView->text().empty()) textView->scrollRangeToVisible({ui::unicode::utf16Length(textView->text()), 0});
    return;
  }
  // The extra height over one line, floored: needing kOneLineHeight + 19.6 gives 19, and exactly
  // one line gives 0.
  const auto grown = static_cast<int32_t>(std::floor(needed - kOneLineHeight));
  if (grown == inputTextHeight) return;
  // The change since the last size. The top moves up by it and the height grows by it, so the
  // bottom edge stays put. Going from 19 to 38 moves by 19, and shrinking gives a negative amount.
  const double by = grown - inputTextHeight;
  ui::Rect frame = view()->frame();
  view()->setFrame({frame.x(), frame.y() - by, frame.width(), frame.height() + by});
  // The raised frame is grown the same way, so a later keyboardWillShow lifts the taller bar.
  inputViewOriFrame = {inputViewOriFrame.x(), inputViewOriFrame.y() - by, inputViewOriFrame.width(),
                       inputViewOriFrame.height() + by};
  inputTextHeight = grown;
  tellFrame();
}

void InputViewController::sendMessage() {
  // One message of a class at a time: the text of a second tap would go
  // again, from this input or a chat opened again.
  auto held = InFlight::shared().start("chat!submit " + relationID,
                                       "not sent: the message before is still waiting for its answer");
  if (!held) return;
  auto window = topmostWindow();
  auto& overlay = ShowManager::sharedManager();
  // The ticket names this overlay, so the callback dismisses exactly it.
  const ShowManager::Ticket sending = window ? overlay.showWithInfo(kSendingText, window) : overlay.showWithInfo(kSendingText);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().sendMessage(textView->text(), relationID, [weak, sending, held](const DataManager::SentMessage& outcome) {
    // The key is released and the overlay dismissed before the controller is checked, so a closed
    // input never leaves either behind.
    held->release();
    ShowManager::sharedManager().dismiss(sending);
    auto self = ui::lockAs<InputViewController>(weak);
    if (!self) return;
    auto tell = [](const std::string& text) {
      if (auto window = topmostWindow())
        ShowManager::sharedManager().showInfo(text, window);
      else
        ShowManager::sharedManager().showInfo(text);
    };
    if (!outcome.sent) {
      // Unknown: maybe sent, so not "failed", which would invite it again;
      // the text stays for the member to decide.
      tell(outcome.unknown ? readback::kUnknownMessageText : kFailedText);
      return;
    }
    // Only on success is the text cleared, send disabled and the bar shrunk back through
    // changInpuViewFrame.
    self->textView->setText("");
    self->sendButton->setEnabled(false);
    self->changInpuViewFrame();
    // The delegate receives the server's answer to the sent message.
    if (auto* d = self->delegate.get()) d->sendMessageEnd(outcome.answer);
    // Sent, but the disk could not keep the answer: said, as it is not the
    // message that failed.
    if (!outcome.unsaved.empty()) tell(outcome.unsaved);
  });
}
