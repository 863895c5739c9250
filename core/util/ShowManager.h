#pragma once
// The one status overlay of the client: a short text that hides itself after
// 2.0 s, a spinner with a text while the client waits for the server, or a
// determinate progress while something is uploaded or downloaded.
//
// There is never more than one overlay: while one is up every request to
// show another is dropped (not queued). So a text meant to follow a spinner
// is shown only after the spinner was dismissed.
//
// An overlay lies over everything its view (or the window) shows, also a
// screen put up as it was shown; it takes every touch there.
//
// Each show returns a ticket. Work that put an overlay up takes down only
// that one with dismiss(ticket): a request whose spinner was dropped (another
// overlay was up) never closes the other one.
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
// Look: background RGB 210,210,210 at alpha 0.9; text RGB 0,113,220.
//
// THREADS: the overlay belongs to the main thread. A call made on another
// thread (the crash report's synchronous POST closes the overlay from the
// thread that crashed) is carried out on the main loop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace base {
class AppContext;
}
#include "platform/ui/StatusOverlayView.h"

namespace ui {
class View;
class Window;
}  // namespace ui

class ShowManager : public ui::StatusOverlayDelegate {
 public:
  static constexpr double kTextDuration = 2.0;
  // One overlay asked for; kNoTicket names none.
  using Ticket = uint64_t;
  static constexpr Ticket kNoTicket = 0;

  explicit ShowManager(base::AppContext& context);
  ~ShowManager() override;
  static ShowManager& sharedManager();

  // Every show answers the ticket of its overlay (never kNoTicket), also
  // when the request was dropped: that ticket then never names the overlay
  // that is up.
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
  // The same for the overlay of the ticket only: nothing when another is up.
  void setProgress(Ticket ticket, double progress);
  // Hides the overlay with animation and forgets it; nothing shown: nothing.
  void dismiss();
  // Hides the overlay only when it is the one of the ticket.
  void dismiss(Ticket ticket);
  // Whether the overlay of the ticket is the one up (main thread).
  bool isShowing(Ticket ticket) const { return hud && ticket != kNoTicket && ticket == hudTicket_; }
  // The overlay's report that it has hidden itself (the text overlay after
  // 2.0 s): removes and forgets it.
  void hudWasHidden(ui::StatusOverlayView& overlay) override;

  // The application's first window at creation; the parent of overlays
  // shown without a view.
  std::weak_ptr<ui::Window> window;
  // The overlay that is up, or nullptr.
  std::shared_ptr<ui::StatusOverlayView> hud;

 private:
  enum class Kind { Text, Spinner, Progress };
  Ticket show(Kind kind, const std::string& text, std::shared_ptr<ui::View> view);
  void showNow(Ticket ticket, Kind kind, const std::string& text, std::shared_ptr<ui::View> view);
  base::AppContext& context_;
  std::atomic<Ticket> lastTicket_{kNoTicket};
  Ticket hudTicket_ = kNoTicket;  // the ticket of hud (main thread)
};
