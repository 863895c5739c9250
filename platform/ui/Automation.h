#pragma once
// Drives the application as a person would, for tests and the terminal
// client: find what is on screen by text, tag or name, and tap, type, focus,
// scroll, drag, pinch, select rows and items, pull to refresh, answer alerts
// and sheets, pick pictures, go back, switch tabs, and send the application
// to the background and back.
//
//   ui::Automation ui;                       // the current application
//   ASSERT_TRUE(ui.tap("登录")) << ui.lastError();
//   ui.settle();                              // let transitions finish
//   EXPECT_NE(ui.describe().find("nav \"首页\""), std::string::npos);
//
// Finding looks at what a person sees (the visible screen, its bars, views
// over it), in reading order; an exact text match wins over a view whose
// text merely contains it. Targets given as text may also be "#12" (a tag)
// or "@name" (an outlet name). When a text matches more than one thing the
// first in reading order is taken and lastWarning() names the candidates.
//
// Every action answers whether it took place; lastError() says why not. An
// action that fails has done nothing: a tap whose target is covered (by a
// popover, an overlay, ...) is not delivered, and the error names what
// covers it. Actions do not move the clock: transitions and animations
// complete when the run loop runs (settle()).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Origin.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace ui {

class Application;
class CollectionView;
class Image;
class ImageView;
class ScrollView;
class SegmentedControl;
class Slider;
class StatusOverlayView;
class Switch;
class TableView;
class TextInput;
class View;
class ViewController;
class Window;
struct Touch;

class Automation {
 public:
  Automation();
  explicit Automation(Application& app);

  // --- what is on screen
  Window* window() const;
  ViewController* visibleScreen() const;
  std::string describe(DescribeOptions options = {}) const;

  // --- finding
  View* find(const std::string& text) const;
  std::vector<View*> findAll(const std::string& text) const;
  View* findByTag(int64_t tag) const;
  View* findByName(const std::string& name) const;
  // "#12", "@name" or a text. A text that matches several views gives the
  // first and sets lastWarning(). "row S.R" or "item S.I" where no text
  // reads so: that cell of the first list on screen that has it, brought
  // into view as a finger brings it.
  View* resolve(const std::string& target) const;
  // Why `target` finds nothing on screen: "nothing on screen matches
  // "T"", and, when the screen on show has such a view that went away with
  // its controls (faded or slid out with a player's bars), the tap that may
  // bring them back.
  std::string noMatch(const std::string& target) const;
  // One line that names a view as the screen description shows it
  // ("button @loginButton \"登录\"", "popover: label \"紧急通知\"").
  static std::string summary(const View* view);
  template <typename T>
  T* first() const {
    for (View* v : visibleViews()) {
      if (auto* t = dynamic_cast<T*>(v)) return t;
    }
    return nullptr;
  }
  // Every visible view, in reading order.
  std::vector<View*> visibleViews() const;
  // What a target may be written as now: the @names and the one-line texts
  // on screen, the buttons of the alert or sheet, the tab titles.
  std::vector<std::string> targetWords() const;

  // --- fingers
  // A touch whose action its screen refuses by its own state
  // (ui::noteTouchRefused) fails with the screen's reason: a tap, a double
  // tap, a long press, a swipe (a row's delete among them), a button of an
  // alert or a sheet.
  //
  // A text (or "#tag", "@name") on screen; also a button of the alert or
  // sheet on screen, an item of the edit menu, or "row S.R" / "item S.I" of
  // the first list on screen that has it (where no text reads so).
  bool tap(const std::string& target);
  bool tap(View* view);
  bool tapAt(Point windowPoint);
  bool doubleTap(View* view);
  bool longPress(View* view);
  bool swipe(View* view, SwipeDirection direction);
  // Drags the finger from the middle of the view by the translation, in
  // `steps` moves.
  bool drag(View* view, Point translation, int steps = 4);
  // One finger down at the first point (view coordinates), through the
  // others, lifted at the last, or cancelled there: a pen stroke.
  bool stroke(View* view, const std::vector<Point>& points, bool cancelled = false);
  bool pinch(View* view, double scale);
  std::shared_ptr<Touch> touchDown(View* view, Point local);
  bool touchMove(const std::shared_ptr<Touch>& touch, View* view, Point local);
  bool touchUp(const std::shared_ptr<Touch>& touch);
  bool touchCancel(const std::shared_ptr<Touch>& touch);

  // --- typing
  bool focus(View* view);
  // Into the input that has the focus.
  bool type(const std::string& text);
  // Focuses the input, then types.
  bool type(View* input, const std::string& text);
  // The input that has the focus, if any.
  TextInput* focusedInput() const;
  bool pressReturn();
  bool deleteBackward();
  // Focuses the input and deletes its text, as a person would, one
  // character at a time (each change asked of its delegate).
  bool clear(View* input);

  // --- lists and scrolling
  // Moves the content by `delta` (a drag the other way), then lets it settle.
  bool scroll(ScrollView* scrollView, Point delta);
  bool selectRow(TableView* table, const IndexPath& indexPath);
  bool deleteRow(TableView* table, const IndexPath& indexPath);
  bool selectItem(CollectionView* collection, const IndexPath& indexPath);
  // The first visible list with a refresh header (footer) when none is given.
  bool pullToRefresh(ScrollView* scrollView = nullptr);
  bool loadMore(ScrollView* scrollView = nullptr);
  // The main scrollable view of the screen: the first visible scroll view
  // that is not a text view.
  ScrollView* mainScrollView() const;

  // --- controls
  bool slide(Slider* slider, double value);
  // A drag of the thumb in `steps` moves that ends as `ending` says.
  bool slide(Slider* slider, double value, int steps, TouchEnding ending);
  bool toggle(Switch* control);
  bool selectSegment(SegmentedControl* control, size_t index);

  // --- alerts, sheets, pickers
  bool answerAlert(int64_t index);
  bool answerAlert(const std::string& title);
  bool answerSheet(int64_t index);
  bool answerSheet(const std::string& title);
  bool pickImage(std::shared_ptr<Image> image = nullptr);
  bool cancelPicker();
  bool choosePhotos(const std::vector<size_t>& indexes);

  // Closes the pop-up on screen (a popover, the edit menu, a sheet over a
  // mask that closes it: View::closesOnTap) with a tap outside it, as a
  // person would; fails when nothing is open.
  bool close();
  // Taps the done button of the bar over the keyboard (the input
  // accessory of the input that has the focus: "完成"), which puts the
  // keyboard away; fails, saying why, when there is none.
  bool keyboardDone();
  // The way to put the keyboard away, for a message ("" when no keyboard
  // is up or it has no done button to tap).
  std::string keyboardWayAway() const;

  // --- navigation
  // Presses the back button of the visible navigation bar: the bar's own,
  // or a left item that is one (reads "返回", "Back" or "<", or shows a
  // back arrow). Any other left item ("注销") is a button of its own, not a
  // way back: the error names it, with its hint when it has one (what a tap
  // on it does).
  bool back();
  // A button on screen that reads as "go back" (named "...back...", titled
  // "返回" or "<", or showing a back arrow), or nullptr when there is none:
  // the way back of a screen without a bar. Failing that, one the screen on
  // top has but does not show now (`onShow` false).
  View* ownBackView(bool* onShow = nullptr) const;
  bool switchTab(size_t index);
  bool switchTab(const std::string& title);

  // --- the application
  void background();
  void foreground();
  // Turns the device; the interface follows when the screen on top lets it.
  void rotate(DeviceOrientation orientation);

  // True while a transition, an animation or a scroll animation is under way.
  bool busy() const;
  // True while the launch screen (the splash) is what the window shows.
  bool starting() const;
  // The status overlay on screen, if any.
  StatusOverlayView* overlay() const;
  // True while a web page on screen is loading.
  bool loadingPage() const;
  // True while a picture on screen is on its way (an image view still
  // showing its placeholder for the address it asked for).
  bool loadingPictures() const;
  // Those pictures, in reading order: the image views on show, and those of
  // the pages a view describes besides (View::describedPages).
  std::vector<ImageView*> picturesOnTheirWay() const;
  // What the screens on show set going as they loaded and appeared and is
  // not done yet (base::OriginWork): a request in flight or work on another
  // thread (elsewhere), a step due shortly on the main loop (onMainLoop).
  // Their first answers have not all come.
  struct Awaited {
    bool elsewhere = false;
    bool onMainLoop = false;
    explicit operator bool() const { return elsewhere || onMainLoop; }
    Awaited& operator|=(const Awaited& other) {
      elsewhere = elsewhere || other.elsewhere;
      onMainLoop = onMainLoop || other.onMainLoop;
      return *this;
    }
  };
  Awaited awaitedWork() const;
  // The work under way of the origins `of` picks (what the one driving the
  // screens set going: the terminal's commands), with the main-loop steps
  // due within base::kSoonDelay.
  static Awaited workOf(const std::function<bool(base::Origin)>& of);
  // Runs the run loop until nothing is busy (at most `limit` seconds of
  // clock time), then runs what is ready.
  void settle(double limit = 2.0);

  const std::string& lastError() const { return error_; }
  const std::string& lastWarning() const { return warning_; }

 private:
  bool fail(const std::string& why) const;
  // Delivers a touch; one whose action its screen refused by its own state
  // (ui::noteTouchRefused) fails with the screen's reason.
  bool deliver(const std::function<bool()>& touch);
  bool blockedByPanel() const;
  bool coveredError(View* hit, View* view) const;
  bool closeSheet();
  bool missedError(View* hit, View* view) const;
  // False (with the error) when something else lies on top of the view
  // where it is now: a finger there would touch that instead.
  bool reachableNow(View* view) const;
  // Scrolls the row (item) into view and taps its cell.
  bool tapListPlace(bool row, const IndexPath& indexPath);
  // A target the screen shows that a finger reaches and whose tap goes to a
  // tap recogniser of a view holding `control` (the screen's own tap, which
  // brings back its hidden bars), the first in reading order; "" when none.
  std::string tapThatReaches(View* control) const;
  // "a tap on the screen, tap PLACE, may bring its controls back": how a
  // control hidden with its bars comes back (tapThatReaches names PLACE).
  std::string bringsBack(View* control) const;
  // A view of the screen on show that `target` names and that went away
  // with its controls: not hidden itself nor inside a hidden view or a list,
  // but faded out or moved out of sight; nullptr when there is none.
  View* awayWithControls(const std::string& target) const;
  Application& app_;
  mutable std::string error_;
  mutable std::string warning_;
};

}  // namespace ui
