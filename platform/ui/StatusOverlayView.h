#pragma once
// The status overlay: a box over a view (or the window) showing a short
// text, a spinner with a text, or a bar of progress. It records when it was
// shown and hidden so tests can tell what was up and when.
//
//   auto hud = ui::StatusOverlayView::showAddedTo(window, true);
//   hud->mode = ui::OverlayMode::Text;
//   hud->labelText = "提交成功！";
//   hud->hide(true, 2.0);      // hides 2.0 s later; the delegate hears hudWasHidden
//
// hide() takes it off screen at once (and out of its parent when
// removeFromSuperViewOnHide), then tells the delegate. The delegate also
// hears when the overlay enters or leaves a window with the view it lies on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {

class StatusOverlayView;

enum class OverlayMode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };

class StatusOverlayDelegate : public Delegate {
 public:
  virtual void hudWasHidden(StatusOverlayView& overlay) {}
  // The overlay (with its view) entered or left a window: see window().
  // Called while the views move: the overlay may be hidden here, but must
  // not be taken out of its view.
  virtual void hudMovedToWindow(StatusOverlayView& overlay) {}
};

class StatusOverlayView : public View {
 public:
  explicit StatusOverlayView(View* parent);
  ~StatusOverlayView() override;
  // Makes one over the view and shows it.
  static std::shared_ptr<StatusOverlayView> showAddedTo(View* view, bool animated);
  // Hides the topmost overlay of the view; false when it has none.
  static bool hideFrom(View* view, bool animated);
  static StatusOverlayView* overlayIn(View* view);

  OverlayMode mode = OverlayMode::Indeterminate;
  std::string labelText;
  std::string detailsLabelText;
  double progress = 0;
  std::optional<Color> color;       // of the box
  std::optional<Color> labelColor;
  bool removeFromSuperViewOnHide = true;
  double minShowTime = 0;
  Weak<StatusOverlayDelegate> delegate;
  std::shared_ptr<View> customView;

  void show(bool animated);
  void hide(bool animated);
  // Hides after the delay on the clock (a later show or hide replaces it).
  void hide(bool animated, double afterDelay);
  bool isShowing() const { return showing_; }
  // Clock times of the last show and hide (negative: never).
  double shownAt() const { return shownAt_; }
  double hiddenAt() const { return hiddenAt_; }

  void describe(DescribeContext& context) const override;
  void didMoveToWindow() override;
  // Its line of the screen description: `overlay text "提交成功！"`,
  // `overlay spinner "加载中..."`, `overlay progress 35% "下载中"`.
  std::string line() const;
  // Whether a line of the description is that of a passing overlay, a text
  // or a spinner (not a progress: its figures tell how a long wait goes).
  static bool isPassingLine(const std::string& line);

 private:
  void cancelPendingHide();
  bool showing_ = false;
  double shownAt_ = -1;
  double hiddenAt_ = -1;
  uint64_t hideTask_ = 0;
};

}  // namespace ui
