#pragma once
// The one status overlay of the client: a short text that hides itself after
// 2.0 s, a spinner with a text while the client waits for the server, or a
// determinate progress while something is uploaded or downloaded.
//
// There is never more than one overlay: while one is up every request to
// show another is dropped (not queued). So a text meant to follow a spinner
// is shown only after the spinner was dismissed.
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

  explicit ShowManager(base::AppContext& context);
  ~ShowManager() override;
  static ShowManager& sharedManager();

  // A text-only overlay on the window / the view; it hides itself after 2.0 s.
  void showInfo(const std::string& text);
  void showInfo(const std::string& text, const std::shared_ptr<ui::View>& view);
  // A spinner with the text on the window / the view, until dismiss().
  void showWithInfo(const std::string& text);
  void showWithInfo(const std::string& text, const std::shared_ptr<ui::View>& view);
  // A determinate progress with the text on the window, starting at 0, until
  // the progress reaches exactly 1.0 or dismiss().
  void showProgressWithInfo(const std::string& text);
  // Sets the progress of the overlay that is up; exactly 1.0 then closes it.
  void setProgress(double progress);
  // Hides the overlay with animation and forgets it; nothing shown: nothing.
  void dismiss();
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
  void show(Kind kind, const std::string& text, std::shared_ptr<ui::View> view);
  base::AppContext& context_;
};
