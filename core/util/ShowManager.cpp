#include "core/util/ShowManager.h"

#include <algorithm>

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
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

// Whether the overlay lies on the view of a screen that is only covered for
// the moment: still held by its container (a navigation stack under another
// screen, a tab not chosen) or by the screen presenting it, up to one on
// screen, and none of them on its way out.
bool onCoveredScreen(const ui::View& overlay) {
  const ui::View* top = &overlay;
  while (top->superview()) top = top->superview();
  if (top == &overlay) return false;  // taken out of its view
  for (ui::ViewController* screen = top->viewController(); screen;) {
    if (screen->isMovingFromParentViewController() || screen->isBeingDismissed()) return false;
    if (const ui::View* v = screen->viewIfLoaded(); v && v->window()) return true;
    screen = screen->parentViewController() ? screen->parentViewController() : screen->presentingViewController();
  }
  return false;
}

// Whether the screen is on show: the screen a person sees in its window, or
// one holding it (the course page of the chapter list on show).
bool onShow(ui::ViewController& screen) {
  const ui::View* view = screen.viewIfLoaded();
  const ui::Window* window = view ? view->window() : nullptr;
  if (!window) return false;
  for (ui::ViewController* s = window->visibleScreen(); s; s = s->parentViewController())
    if (s == &screen) return true;
  return false;
}

}  // namespace

ShowManager::ShownFor::ShownFor(ui::ViewController& screen) {
  auto& manager = ShowManager::sharedManager();
  saved_ = manager.shownFor_;
  manager.shownFor_ = screen.sharedController();
}

ShowManager::ShownFor::~ShownFor() { ShowManager::sharedManager().shownFor_ = saved_; }

ShowManager::ShowManager(base::AppContext& context) : context_(context) { window = firstWindow(); }

ShowManager::~ShowManager() {
  for (auto& shown : shown_)
    if (auto overlay = shown.overlay.lock()) overlay->delegate = nullptr;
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
  Request request{++lastTicket_, kind, text, view, view != nullptr, {}};
  if (dispatch::isMainThread()) request.owner = shownFor_;
  // The view is held until the request is dealt with, as the caller held it.
  if (!runOnMain([this, request, view] {
        (void)view;
        showNow(request);
      }))
    showNow(request);
  return request.ticket;
}

void ShowManager::showNow(Request request) {
  forgetLeft();
  if (request.kind == Kind::Text) {
    // What the member must see is never dropped: it waits its turn, once.
    if (saying(request.text)) return;
    setAsideForeign();
    waiting_.push_back(std::move(request));
    showWaiting();
    return;
  }
  showWaiting();
  if (anyUp()) return;  // one overlay at a time: a spinner or progress is dropped
  put(request);
}

bool ShowManager::anyUp() const {
  return std::any_of(shown_.begin(), shown_.end(), [](const Shown& shown) { return isUp(shown); });
}

bool ShowManager::saying(const std::string& text) const {
  for (const auto& shown : shown_) {
    auto overlay = shown.overlay.lock();
    if (shown.kind == Kind::Text && isUp(shown) && overlay->labelText == text) return true;
  }
  return std::any_of(waiting_.begin(), waiting_.end(), [&text](const Request& r) { return r.text == text; });
}

void ShowManager::showWaiting() {
  while (!waiting_.empty() && !anyUp()) {
    const Request next = std::move(waiting_.front());
    waiting_.pop_front();
    put(next);
  }
}

void ShowManager::showWaitingLater() {
  if (waiting_.empty() || waitingPosted_) return;
  waitingPosted_ = true;
  dispatch::main([this] {
    waitingPosted_ = false;
    forgetLeft();
    showWaiting();
  });
}

void ShowManager::rootReplaced() {
  setAsideForeign();
  showWaiting();
}

void ShowManager::setAsideForeign() {
  for (size_t i = 0; i < shown_.size();) {
    Shown& shown = shown_[i];
    auto overlay = shown.overlay.lock();
    auto owner = shown.owner.lock();
    if (!shown.owned || !overlay || !isUp(shown) || (owner && onShow(*owner))) {
      ++i;
      continue;
    }
    // Its screen is no longer on show: the overlay goes onto the screen's
    // view, over it again when it comes back, or with the screen.
    if (owner && owner->viewIfLoaded()) {
      auto view = owner->view();
      overlay->delegate = nullptr;  // moved on purpose: not a screen leaving
      view->addSubview(overlay);
      overlay->setFrame(view->bounds());
      overlay->delegate = this;
      shown.owned = false;
      shown.owner.reset();
      if (onCoveredScreen(*overlay)) {
        ++i;
        continue;
      }
    }
    takeDown(shown_.begin() + static_cast<long>(i), false);
  }
  updateHud();
}

void ShowManager::put(const Request& request) {
  const Kind kind = request.kind;
  std::shared_ptr<ui::View> parent = request.view.lock();
  if (request.onView && !parent && kind != Kind::Text) return;  // its view has gone, and what it showed
  // A text is seen wherever the member is: one for a view that is off
  // screen (its screen covered or gone) shows on the window.
  if (kind == Kind::Text && parent && !parent->window()) parent = nullptr;
  std::shared_ptr<ui::ViewController> owner;
  if (!parent) {
    // The first window, taken at creation; a client whose window came later
    // uses the first one there is now.
    auto first = window.lock();
    if (!first) {
      first = firstWindow();
      window = first;
    }
    parent = first;
    if (auto screen = request.owner.lock(); screen && kind != Kind::Text) {
      // Asked for on behalf of a screen not on show: it stays with that
      // screen, over it when it comes back.
      if (!onShow(*screen) && screen->viewIfLoaded())
        parent = screen->view();
      else
        owner = screen;
    } else if (first && kind != Kind::Text) {
      if (auto* screen = first->visibleScreen()) owner = screen->sharedController();
    }
  } else if (kind != Kind::Text && dynamic_cast<ui::Window*>(parent.get())) {
    // Asked for on a window by name (over the keyboard): the screen on
    // show owns it all the same, and takes it along when it goes.
    auto first = window.lock();
    if (!first) first = firstWindow();
    if (auto* screen = first ? first->visibleScreen() : nullptr) owner = screen->sharedController();
  }
  auto overlay = std::make_shared<ui::StatusOverlayView>(parent.get());
  shown_.push_back({request.ticket, overlay, parent == nullptr, kind, owner, owner != nullptr});
  if (parent) parent->addSubview(overlay);
  overlay->delegate = this;
  switch (kind) {
    case Kind::Text:
      overlay->mode = ui::OverlayMode::Text;
      break;
    case Kind::Spinner:
      overlay->mode = ui::OverlayMode::Indeterminate;
      break;
    case Kind::Progress:
      overlay->mode = ui::OverlayMode::Determinate;
      overlay->progress = 0;
      break;
  }
  const std::string& text = request.text;
  overlay->labelText = text;
  overlay->color = kBackground;
  overlay->labelColor = kText;
  if (ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad) {
    auto orientation = ui::Application::shared().statusBarOrientation();
    if (orientation == ui::InterfaceOrientation::LandscapeLeft ||
        orientation == ui::InterfaceOrientation::LandscapeRight)
      overlay->setTransform(ui::AffineTransform{});
  }
  overlay->show(true);
  if (kind == Kind::Text) overlay->hide(true, kTextDuration);
  updateHud();
  // An overlay asked for while a screen is put up (from its viewDidLoad) is
  // added before that screen's view, which then comes over it: it would
  // cover nothing and hold no finger. Once the screen is in, the overlay
  // goes just above it, and only above it: a pop-up or an alert put up
  // after the overlay stays over it.
  std::weak_ptr<ui::StatusOverlayView> shown = overlay;
  dispatch::main([shown] {
    auto overlay = shown.lock();
    ui::View* parent = overlay && overlay->isShowing() ? overlay->superview() : nullptr;
    if (!parent) return;
    const auto& siblings = parent->subviews();
    for (size_t i = siblings.size(); i-- > 0 && siblings[i] != overlay;) {
      if (siblings[i]->viewController()) {
        parent->insertSubviewAbove(overlay, siblings[i].get());
        return;
      }
    }
  });
}

bool ShowManager::isUp(const Shown& shown) {
  auto overlay = shown.overlay.lock();
  return overlay && overlay->isShowing() && (shown.windowless || overlay->window());
}

bool ShowManager::isShowing(Ticket ticket) const {
  if (ticket == kNoTicket) return false;
  for (const auto& shown : shown_)
    if (shown.ticket == ticket) return isUp(shown);
  return false;
}

bool ShowManager::isWaiting(Ticket ticket) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [ticket](const Request& r) { return r.ticket == ticket; });
}

std::vector<ShowManager::Shown>::iterator ShowManager::find(Ticket ticket) {
  return std::find_if(shown_.begin(), shown_.end(),
                      [ticket](const Shown& s) { return ticket != kNoTicket && s.ticket == ticket; });
}

std::vector<ShowManager::Shown>::iterator ShowManager::find(const ui::StatusOverlayView& overlay) {
  return std::find_if(shown_.begin(), shown_.end(),
                      [&overlay](const Shown& s) { return s.overlay.lock().get() == &overlay; });
}

void ShowManager::updateHud() {
  hud.reset();
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (!isUp(*it)) continue;
    hud = it->overlay.lock();
    return;
  }
}

void ShowManager::takeDown(std::vector<Shown>::iterator at, bool later) {
  auto overlay = at->overlay.lock();
  shown_.erase(at);
  updateHud();
  if (!overlay) return;
  overlay->delegate = nullptr;
  overlay->removeFromSuperViewOnHide = !later;
  overlay->hide(true);
  if (!later) {
    overlay->removeFromSuperview();
    return;
  }
  std::weak_ptr<ui::StatusOverlayView> gone = overlay;
  dispatch::main([gone] {
    if (auto overlay = gone.lock()) overlay->removeFromSuperview();
  });
}

void ShowManager::forgetLeft() {
  for (size_t i = 0; i < shown_.size();) {
    auto overlay = shown_[i].overlay.lock();
    if (overlay && (shown_[i].windowless || overlay->window() || onCoveredScreen(*overlay))) {
      ++i;
      continue;
    }
    // Its view has gone (with its screen), or left while it was covered.
    takeDown(shown_.begin() + static_cast<long>(i), false);
  }
}

void ShowManager::setProgress(double progress) {
  if (runOnMain([this, progress] { setProgress(progress); })) return;
  if (!hud) return;
  hud->progress = progress;
  if (progress == 1.0) dismiss();
}

void ShowManager::setProgress(Ticket ticket, double progress) {
  if (runOnMain([this, ticket, progress] { setProgress(ticket, progress); })) return;
  auto at = find(ticket);
  auto overlay = at == shown_.end() ? nullptr : at->overlay.lock();
  if (!overlay) return;
  overlay->progress = progress;
  if (progress != 1.0) return;
  takeDown(at, false);
  showWaiting();
}

void ShowManager::dismiss(Ticket ticket) {
  if (runOnMain([this, ticket] { dismiss(ticket); })) return;
  // A text still waiting is withdrawn.
  std::erase_if(waiting_, [ticket](const Request& r) { return r.ticket == ticket; });
  if (auto at = find(ticket); at != shown_.end()) takeDown(at, false);
  showWaiting();
}

void ShowManager::dismiss() {
  if (runOnMain([this] { dismiss(); })) return;
  if (hud) takeDown(find(*hud), false);
  showWaiting();
}

void ShowManager::hudWasHidden(ui::StatusOverlayView& overlay) {
  auto at = find(overlay);
  if (at == shown_.end()) return;
  shown_.erase(at);
  updateHud();
  overlay.delegate = nullptr;
  overlay.removeFromSuperview();
  showWaiting();
}

void ShowManager::hudMovedToWindow(ui::StatusOverlayView& overlay) {
  auto at = find(overlay);
  if (at == shown_.end()) return;
  // A screen that went (popped, dismissed, replaced) takes its overlay
  // along; one only covered keeps it for when it comes back.
  if (!overlay.window() && !at->windowless && !onCoveredScreen(overlay)) {
    takeDown(at, true);
  } else {
    updateHud();
  }
  // What waited for it shows once the views have moved.
  if (!overlay.window()) showWaitingLater();
}
