#pragma once
// A rectangle on the screen and the base of every control: a plain tree of
// views with frames in points, visibility, colour, a tag and a name, gesture
// recognisers and layout constraints.
//
// Geometry, visibility and colour go through accessors, because changing
// them takes part in animations and layout; plain flags (tag, name, user
// interaction, clipping, content mode) are public members.
//
// Views are always held by std::shared_ptr (make them with std::make_shared);
// a view holds its subviews, and refers to its superview weakly.
//
// Animations: every change made inside View::animate's block is applied at
// once; the completion runs after the duration on the run loop's clock, with
// finished = false when the animation was cancelled (layer().removeAllAnimations(),
// or a later animation changing the same property of the same view).

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AnimationTypes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class DescribeContext;
class GestureRecognizer;
class GraphicsContext;
class RecordingContext;
class Layer;
class LayoutConstraint;
class ViewController;
class Window;

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  AutoresizingFlexibleLeftMargin = 1u << 0,
  AutoresizingFlexibleWidth = 1u << 1,
  AutoresizingFlexibleRightMargin = 1u << 2,
  AutoresizingFlexibleTopMargin = 1u << 3,
  AutoresizingFlexibleHeight = 1u << 4,
  AutoresizingFlexibleBottomMargin = 1u << 5,
};

class View : public Responder {
 public:
  explicit View(Rect frame = {});
  ~View() override;

  // The shared pointer of this view (views are always made shared).
  std::shared_ptr<View> sharedView();
  template <typename T>
  std::shared_ptr<T> shared() {
    return std::dynamic_pointer_cast<T>(sharedView());
  }

  // --- plain properties
  int64_t tag = 0;
  std::string name;  // the outlet name, for automation ("userName")
  std::string accessibilityLabel;
  // What the view shows that its text does not say (a page view's "page 3
  // of 12, editing"); the screen description prints it.
  std::string accessibilityValue;
  bool userInteractionEnabled = true;
  bool clipsToBounds = false;
  bool multipleTouchEnabled = false;
  bool exclusiveTouch = false;
  bool opaque = true;
  // A dimming view laid under a sheet, which a tap on it closes (the
  // course page's rating sheet over its mask): the automation's `close`
  // taps it beside what it holds up, as it taps beside a popover.
  bool closesOnTap = false;
  ContentMode contentMode = ContentMode::ScaleToFill;
  unsigned autoresizingMask = AutoresizingNone;
  EdgeInsets layoutMargins{8, 8, 8, 8};
  bool translatesAutoresizingMaskIntoConstraints = true;

  // --- geometry (in the superview's coordinates)
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& transform);

  // --- appearance
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  Color backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const Color& color);
  // The tint, inherited from the superview when not set here.
  Color tintColor() const;
  void setTintColor(const Color& color);
  Layer& layer() const { return *layer_; }
  std::shared_ptr<Layer> layerPtr() const { return layer_; }
  // Content scale for drawing (the screen's scale unless set).
  double contentScaleFactor = 2;

  // --- the tree
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  void removeAllSubviews();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  bool isDescendantOf(const View* view) const;
  // Depth-first search from this view (itself included).
  View* viewWithTag(int64_t tag);
  View* viewNamed(const std::string& name);
  template <typename T>
  T* viewWithTagAs(int64_t tag) {
    return dynamic_cast<T*>(viewWithTag(tag));
  }
  // The window this view is in, or nullptr.
  Window* window() const;
  // The screen whose root view this is (nullptr for other views).
  ViewController* viewController() const;

  // --- layout
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual void layoutSubviews();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  // Draws the view again at once (drawRect into a RecordingContext, which
  // becomes lastDrawing()).
  void setNeedsDisplay();
  int displayCount() const { return displayCount_; }
  // Draws the view's content into the current graphics context
  // (GraphicsContext.h); nothing here.
  virtual void drawRect(const Rect& rect) {}
  // What the last setNeedsDisplay drew, or nullptr before the first.
  const RecordingContext* lastDrawing() const { return lastDrawing_.get(); }
  // Draws the view's content (its drawRect, not its subviews) into `context`.
  void drawInto(GraphicsContext& context);

  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
  void removeConstraint(const LayoutConstraint* constraint);
  // The constraint with this identifier here or in a subview, or nullptr.
  LayoutConstraint* constraintNamed(const std::string& identifier);

  // --- coordinates (a null view means the window)
  Point convertPointTo(Point point, const View* view) const;
  Point convertPointFrom(Point point, const View* view) const;
  Rect convertRectTo(const Rect& rect, const View* view) const;
  Rect convertRectFrom(const Rect& rect, const View* view) const;
  // Frame of this view in window coordinates.
  Rect frameInWindow() const;
  virtual bool pointInside(Point point) const;
  // The deepest visible, interactive view under the point (in this view's
  // coordinates), or nullptr.
  virtual View* hitTest(Point point);
  // True when neither this view nor an ancestor is hidden or transparent.
  bool isVisibleInTree() const;

  // --- responders
  Responder* nextResponder() const override;
  Window* responderWindow() const override { return window(); }
  // Makes the first responder inside this view resign (force: even when it
  // would refuse). True when nothing inside holds the focus afterwards.
  bool endEditing(bool force);

  // --- gestures
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Asked for every recogniser that would start on a touch that began in
  // this view (also recognisers of enclosing views); NO keeps it from starting.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }

  // --- hooks
  virtual void awakeFromNib() {}
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}
  virtual void willRemoveSubview(View* subview) {}

  // --- description (see Describe.h)
  virtual void describe(DescribeContext& context) const;
  // Views the description covers besides the subviews in sight (the pages
  // of a banner that turns by itself, described whole): their pictures are
  // waited for as those on show are.
  virtual std::vector<std::shared_ptr<View>> describedPages() const { return {}; }
  // The visible subviews that a person can see: not hidden, not clipped
  // away, not outside the window (or parked below it).
  void describeSubviews(DescribeContext& context) const;
  // False for a view with a size that lies wholly outside its window.
  static bool isInSight(const View& view);
  // True when none of the view is cut off: by its window's edges or by an
  // enclosing view that clips (a list).
  static bool isWhollyInSight(const View& view);

  // --- animations
  static void animate(double duration, std::function<void()> animations,
                      std::function<void(bool finished)> completion = {});
  static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                      std::function<void(bool finished)> completion = {});
  // A transition of a view's content (page curl, flip): recorded; the
  // changes are applied at once and the completion runs after the duration.
  static void transition(View* view, double duration, unsigned options, std::function<void()> animations,
                         std::function<void(bool finished)> completion = {});
  // The older begin/commit style.
  static void beginAnimations(const std::string& identifier);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationTransition(ViewTransition transition, View* view, bool cache);
  static void setAnimationDidStop(std::function<void(bool finished)> handler);
  static void commitAnimations();
  static void performWithoutAnimation(const std::function<void()>& changes);

  // Called by setters: tells the animation under way that a property changed.
  void noteAnimatable(const char* property);

 protected:
  // For subclasses that show a scrolled region (bounds origin = offset).
  virtual void boundsOriginChanged() {}
  // Window bookkeeping when the view enters or leaves a window.
  void propagateWindowChange(Window* oldWindow, Window* newWindow);

 private:
  friend class Window;
  friend class ViewController;
  void attach(const std::shared_ptr<View>& view, size_t index);
  void resizeSubviews(Size oldSize);

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  bool hidden_ = false;
  double alpha_ = 1;
  Color backgroundColor_;
  std::optional<Color> tintColor_;
  std::shared_ptr<Layer> layer_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::weak_ptr<ViewController> controller_;
  bool needsLayout_ = true;
  int displayCount_ = 0;
  std::shared_ptr<RecordingContext> lastDrawing_;
};

}  // namespace ui
