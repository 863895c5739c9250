#pragma once
// A view showing a region of larger content. The content offset is the
// bounds' origin; the delegate hears of every change of it (also of one made
// from inside its own didScroll), of dragging and deceleration, and of
// zooming.
//
// Animated offsets move in three steps over kAnimationDuration on the clock,
// each reported, then didEndScrollingAnimation; setting an offset without
// animation meanwhile cancels the animation. A drag (the built-in pan
// recogniser, driven by a finger) reports willBeginDragging, each step,
// didEndDragging(decelerate); when the content must then move (back inside
// its edges, or to the nearest page when paging), it decelerates there over
// kAnimationDuration with willBeginDecelerating ... didEndDecelerating.
// Pulling past the top by kPullDistance starts the refresh header; past the
// end by kPullDistance / 2, the load-more footer.

#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class RefreshControl;
class ScrollView;

class ScrollViewDelegate : public Delegate {
 public:
  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  virtual void scrollViewWillEndDragging(ScrollView& scrollView, Point velocity, Point& targetContentOffset) {}
  virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  virtual View* viewForZoomingInScrollView(ScrollView& scrollView) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) {}
  virtual void scrollViewDidZoom(ScrollView& scrollView) {}
  virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

enum class KeyboardDismissMode { None, OnDrag, Interactive };

class ScrollView : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;
  static constexpr int kAnimationSteps = 3;
  static constexpr double kPullDistance = 60;

  explicit ScrollView(Rect frame = {});
  ~ScrollView() override;

  Weak<ScrollViewDelegate> delegate;

  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  void setContentOffset(Point offset, bool animated);
  EdgeInsets contentInset;
  EdgeInsets scrollIndicatorInsets;
  // The smallest and largest offsets at rest.
  Point minContentOffset() const;
  Point maxContentOffset() const;
  void scrollRectToVisible(const Rect& rect, bool animated);

  bool pagingEnabled = false;
  bool scrollEnabled = true;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool directionalLockEnabled = false;
  bool scrollsToTop = true;
  bool delaysContentTouches = true;
  bool canCancelContentTouches = true;
  KeyboardDismissMode keyboardDismissMode = KeyboardDismissMode::None;
  double decelerationRate = 0.998;

  bool isDragging() const { return dragging_; }
  bool isTracking() const { return tracking_; }
  bool isDecelerating() const { return decelerating_; }
  bool isScrollAnimating() const { return animTask_ != 0; }

  // --- zooming
  double minimumZoomScale = 1;
  double maximumZoomScale = 1;
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return false; }

  // --- refresh controls
  void setRefreshHeader(std::shared_ptr<RefreshControl> header) { header_ = std::move(header); }
  RefreshControl* refreshHeader() const { return header_.get(); }
  void setRefreshFooter(std::shared_ptr<RefreshControl> footer) { footer_ = std::move(footer); }
  RefreshControl* refreshFooter() const { return footer_.get(); }

  PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }
  PinchGestureRecognizer& pinchGestureRecognizer() const { return *pinch_; }

  // A tap on the status bar: scrolls to the top when allowed.
  void scrollToTop();

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  void describe(DescribeContext& context) const override;

 protected:
  // The delegate to report to (tables and text views have their own kinds).
  virtual ScrollViewDelegate* scrollDelegate() const { return delegate.get(); }
  void boundsOriginChanged() override;
  // Describes the subviews that lie (partly) in the visible region.
  void describeVisibleSubviews(DescribeContext& context) const;

 private:
  void applyOffset(Point offset);
  void cancelScrollAnimation();
  void animateOffset(Point to, bool decelerating);
  void scheduleStep(Point from, Point to, bool decelerating, uint64_t generation, int k);
  void onPan(PanGestureRecognizer& pan);
  void onPinch(PinchGestureRecognizer& pinch);
  Point restingOffset(Point from, Point velocity) const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;

  Size contentSize_;
  double zoomScale_ = 1;
  double pinchStartScale_ = 1;
  bool dragging_ = false;
  bool tracking_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  Point dragStart_;
  uint64_t animTask_ = 0;
  uint64_t animGeneration_ = 0;
  int reportDepth_ = 0;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  std::shared_ptr<RefreshControl> header_;
  std::shared_ptr<RefreshControl> footer_;
};

}  // namespace ui
