#pragma once
// The one status overlay of the client: a short text that hides itself after
// 2.0 s, a spinner with a text while the client waits for the server, or a
// determinate progress while something is uploaded or downloaded.
//
// One overlay at a time. A spinner or a progress asked for while another
// overlay is up is dropped (not queued). A text (a success, a failure, a
// refusal: something the member must see) is never dropped: asked for
// while another overlay is up, it waits, and shows when that one comes
// down, after the texts that waited before it (a text that reads the same
// as one up or waiting is not said twice). So a text meant to follow a
// spinner shows once the spinner is dismissed.
//
// An overlay lies over everything its view (or the window) shows, also a
// screen put up in the same turn as it was shown; it takes every touch
// there. It stays below whatever is put up later (a pop-up, another screen).
//
// An overlay belongs to the view it was shown on and is up only while that
// view is in a window:
//   - a screen popped, dismissed or replaced takes its overlay along: the
//     manager forgets it, so work that returns early because its screen
//     has gone leaves nothing behind that holds later shows back;
//   - a screen only covered (another screen pushed over it, another tab
//     chosen) keeps its overlay on its view, as the phone does. Meanwhile
//     the overlay is not up and holds nothing back; when the screen comes
//     back its overlay is over it again (even should another be up by then)
//     until its work takes it down.
// An overlay shown on the window belongs to the screen on show when it was
// asked for, or to the screen a ShownFor names. Asked for on behalf of a
// screen not on show, it goes onto that screen's view (above). A text that
// meets the window overlay of a screen no longer on show replaces it: the
// overlay goes onto its screen's view (or with its screen, gone), rather
// than hold the screen on show and its messages.
// An overlay shown while the application has no window at all is up until
// taken down.
//
// Each show returns a ticket. Work that put an overlay up takes down only
// that one with dismiss(ticket): a request whose spinner was dropped (another
// overlay was up) never closes the other one; a text still waiting is
// withdrawn.
//
//   auto ticket = show.showWithInfo("加载中,请稍后...");
//   ...
//   show.dismiss(ticket);                    // only if it is still that one
//
//   auto& show = ShowManager::sharedManager();
//   show.showWithInfo("加载中,请稍后...");   // spinner until dismiss()
//   show.dismiss();
//   show.showInfo("提交成功！");             // gone 2.0 s later
//   show.showProgressWithInfo("上传中...");
//   show.setProgress(0.5);                   // exactly 1.0 closes it
//
//   {
//     ShowManager::ShownFor list(*this);     // a list behind the screen on show
//     reloadList();                          // its spinner stays with the list
//   }
//
// Look: background RGB 210,210,210 at alpha 0.9; text RGB 0,113,220.
//
// THREADS: the overlay belongs to the main thread. A call made on another
// thread (the crash report's synchronous POST closes the overlay from the
// thread that crashed) is carried out on the main loop.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace base {
class AppContext;
}
#include "platform/ui/StatusOverlayView.h"

namespace ui {
class View;
class ViewController;
class Window;
}  // namespace ui

class ShowManager : public ui::StatusOverlayDelegate {
 public:
  static constexpr double kTextDuration = 2.0;
  // One overlay asked for; kNoTicket names none.
  using Ticket = uint64_t;
  static constexpr Ticket kNoTicket = 0;

  // While one lives (main thread), the overlays asked for without a view
  // are the screen's: for work a screen sets going while another is on
  // show (a list reloading behind the page it opened).
  class ShownFor {
   public:
    explicit ShownFor(ui::ViewController& screen);
    ~ShownFor();
    ShownFor(const ShownFor&) = delete;
    ShownFor& operator=(const ShownFor&) = delete;

   private:
    std::weak_ptr<ui::ViewController> saved_;
  };

  explicit ShowManager(base::AppContext& context);
  ~ShowManager() override;
  static ShowManager& sharedManager();

  // Every show answers the ticket of its overlay (never kNoTicket), also
  // when the request was dropped: that ticket then never names the overlay
  // that is up. A text's ticket names it while it waits, too.
  // A text-only overlay on the window / the view; it hides itself after 2.0 s.
  Ticket showInfo(const std::string& text);
  Ticket showInfo(const std::string& text, const std::shared_ptr<ui::View>& view);
  // The text on the window at the main loop's next turn: from a request's
  // callback, once the spinner the request put up has been taken down.
  void showInfoAfterSpinner(const std::string& text);
  // A spinner with the text on the window / the view, until dismiss().
  Ticket showWithInfo(const std::string& text);
  Ticket showWithInfo(const std::string& text, const std::shared_ptr<ui::View>& view);
  // A determinate progress with the text on the window, starting at 0, until
  // the progress reaches exactly 1.0 or dismiss().
  Ticket showProgressWithInfo(const std::string& text);
  // Sets the progress of the overlay that is up; exactly 1.0 then closes it.
  void setProgress(double progress);
  // The same for the overlay of the ticket only (also one whose screen is
  // covered for the moment); nothing when that one is gone.
  void setProgress(Ticket ticket, double progress);
  // Hides the overlay that is up with animation and forgets it; nothing
  // shown: nothing.
  void dismiss();
  // Hides the overlay of the ticket (up, or on a screen covered for the
  // moment); nothing when it has gone already.
  void dismiss(Ticket ticket);
  // The window's root screen was replaced (a sign-out, a sign-in): the
  // window overlays of the screens that went, go with them (main thread).
  void rootReplaced();
  // Whether the overlay of the ticket is up (main thread).
  bool isShowing(Ticket ticket) const;
  // Whether the text of the ticket waits for the overlay up to come down
  // (main thread).
  bool isWaiting(Ticket ticket) const;
  // The overlay's report that it has hidden itself (the text overlay after
  // 2.0 s): removes and forgets it.
  void hudWasHidden(ui::StatusOverlayView& overlay) override;
  // The overlay's report that its view entered or left a window: a screen
  // that left for good takes it along; one that comes back brings it up.
  void hudMovedToWindow(ui::StatusOverlayView& overlay) override;

  // The application's first window at creation; the parent of overlays
  // shown without a view.
  std::weak_ptr<ui::Window> window;
  // The overlay that is up (the newest, should a screen come back with its
  // own while another is up), or nullptr.
  std::shared_ptr<ui::StatusOverlayView> hud;

 private:
  enum class Kind { Text, Spinner, Progress };
  // An overlay shown and not yet taken down.
  struct Shown {
    Ticket ticket = kNoTicket;
    std::weak_ptr<ui::StatusOverlayView> overlay;
    bool windowless = false;  // shown while the application had no window
    Kind kind = Kind::Text;
    // A spinner or progress shown on the window: the screen it was asked
    // for (owned), which may have gone since.
    std::weak_ptr<ui::ViewController> owner;
    bool owned = false;
  };
  // One show asked for.
  struct Request {
    Ticket ticket = kNoTicket;
    Kind kind = Kind::Text;
    std::string text;
    std::weak_ptr<ui::View> view;  // expired for the window
    bool onView = false;
    std::weak_ptr<ui::ViewController> owner;  // a ShownFor's screen
  };
  Ticket show(Kind kind, const std::string& text, std::shared_ptr<ui::View> view);
  void showNow(Request request);
  // Puts the overlay up.
  void put(const Request& request);
  // Shows the texts that wait, as long as nothing is up.
  void showWaiting();
  // The same at the loop's next turn (views are moving now).
  void showWaitingLater();
  bool anyUp() const;
  // Whether a text that reads so is up or waits.
  bool saying(const std::string& text) const;
  // Window overlays of screens no longer on show go onto their screen's
  // view, or with their screen, gone.
  void setAsideForeign();
  // Whether the overlay is up: showing, and in a window (or windowless).
  static bool isUp(const Shown& shown);
  std::vector<Shown>::iterator find(Ticket ticket);
  std::vector<Shown>::iterator find(const ui::StatusOverlayView& overlay);
  // Forgets the overlay and takes it off screen; `later`: out of its view
  // at the main loop's next turn (its view is moving between windows now).
  void takeDown(std::vector<Shown>::iterator at, bool later);
  // Forgets the overlays whose view has gone for good.
  void forgetLeft();
  // Points hud at the newest overlay that is up.
  void updateHud();
  base::AppContext& context_;
  std::atomic<Ticket> lastTicket_{kNoTicket};
  std::vector<Shown> shown_;  // oldest first (main thread)
  std::deque<Request> waiting_;  // texts, oldest first (main thread)
  std::weak_ptr<ui::ViewController> shownFor_;  // the ShownFor in force
  bool waitingPosted_ = false;
};
