#include "core/util/ShowManager.h"

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace {

const ui::Color kBackground = ui::Color::rgb(210, 210, 210, 0.9);
const ui::Color kText = ui::Color::rgb(0, 113, 220, 1.0);

// The overlay belongs to the main thread: work asked for elsewhere is done there.
bool runOnMain(std::function<void()> work) {
  if (dispatch::isMainThread()) return false;
  dispatch::main(std::move(work));
  return true;
}

std::shared_ptr<ui::Window> firstWindow() {
  const auto& windows = ui::Application::shared().windows();
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace

ShowManager::ShowManager(base::AppContext& context) : context_(context) { window = firstWindow(); }

ShowManager::~ShowManager() {
  if (hud) hud->delegate = nullptr;
}

ShowManager& ShowManager::sharedManager() { return base::AppContext::current().single<ShowManager>(); }

ShowManager::Ticket ShowManager::showInfo(const std::string& text) { return show(Kind::Text, text, nullptr); }

ShowManager::Ticket ShowManager::showInfo(const std::string& text, const std::shared_ptr<ui::View>& view) {
  return show(Kind::Text, text, view);
}

void ShowManager::showInfoAfterSpinner(const std::string& text) {
  dispatch::main([text] { ShowManager::sharedManager().showInfo(text); });
}

ShowManager::Ticket ShowManager::showWithInfo(const std::string& text) { return show(Kind::Spinner, text, nullptr); }

ShowManager::Ticket ShowManager::showWithInfo(const std::string& text, const std::shared_ptr<ui::View>& view) {
  return show(Kind::Spinner, text, view);
}

ShowManager::Ticket ShowManager::showProgressWithInfo(const std::string& text) {
  return show(Kind::Progress, text, nullptr);
}

ShowManager::Ticket ShowManager::show(Kind kind, const std::string& text, std::shared_ptr<ui::View> view) {
  // The ticket is known at once, also to a caller on another thread whose
  // overlay comes up at the main loop's next turn.
  const Ticket ticket = ++lastTicket_;
  if (!runOnMain([this, ticket, kind, text, view] { showNow(ticket, kind, text, view); }))
    showNow(ticket, kind, text, view);
  return ticket;
}

void ShowManager::showNow(Ticket ticket, Kind kind, const std::string& text, std::shared_ptr<ui::View> view) {
  if (hud) return;  // one overlay at a time: this request is dropped
  std::shared_ptr<ui::View> parent = view;
  if (!parent) {
    // The first window, taken at creation; a client whose window came later
    // uses the first one there is now.
    auto first = window.lock();
    if (!first) {
      first = firstWindow();
      window = first;
    }
    parent = first;
  }
  hud = std::make_shared<ui::StatusOverlayView>(parent.get());
  hudTicket_ = ticket;
  if (parent) parent->addSubview(hud);
  switch (kind) {
    case Kind::Text:
      hud->mode = ui::OverlayMode::Text;
      hud->delegate = this;
      break;
    case Kind::Spinner:
      hud->mode = ui::OverlayMode::Indeterminate;
      break;
    case Kind::Progress:
      hud->mode = ui::OverlayMode::Determinate;
      hud->progress = 0;
      break;
  }
  hud->labelText = text;
  hud->color = kBackground;
  hud->labelColor = kText;
  if (ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad) {
    auto orientation = ui::Application::shared().statusBarOrientation();
    if (orientation == ui::InterfaceOrientation::LandscapeLeft ||
        orientation == ui::InterfaceOrientation::LandscapeRight)
      hud->setTransform(ui::AffineTransform{});
  }
  hud->show(true);
  if (kind == Kind::Text) hud->hide(true, kTextDuration);
  // An overlay asked for while a screen is put up (from its viewDidLoad) is
  // added before that screen's view, which then comes over it: it would
  // cover nothing, hold no finger, and still drop every other overlay while
  // up. Once the screen is in, it goes back on top.
  std::weak_ptr<ui::StatusOverlayView> shown = hud;
  dispatch::main([shown] {
    auto overlay = shown.lock();
    if (ui::View* parent = overlay ? overlay->superview() : nullptr) parent->bringSubviewToFront(overlay.get());
  });
}

void ShowManager::setProgress(double progress) {
  if (runOnMain([this, progress] { setProgress(progress); })) return;
  if (!hud) return;
  hud->progress = progress;
  if (progress == 1.0) dismiss();
}

void ShowManager::setProgress(Ticket ticket, double progress) {
  if (runOnMain([this, ticket, progress] { setProgress(ticket, progress); })) return;
  if (isShowing(ticket)) setProgress(progress);
}

void ShowManager::dismiss(Ticket ticket) {
  if (runOnMain([this, ticket] { dismiss(ticket); })) return;
  if (isShowing(ticket)) dismiss();
}

void ShowManager::dismiss() {
  if (runOnMain([this] { dismiss(); })) return;
  if (!hud) return;
  auto closing = std::move(hud);
  hud.reset();
  hudTicket_ = kNoTicket;
  closing->delegate = nullptr;
  closing->removeFromSuperViewOnHide = true;
  closing->hide(true);
  closing->removeFromSuperview();
}

void ShowManager::hudWasHidden(ui::StatusOverlayView& overlay) {
  if (hud.get() != &overlay) return;
  auto closing = std::move(hud);
  hud.reset();
  hudTicket_ = kNoTicket;
  closing->removeFromSuperview();
}
