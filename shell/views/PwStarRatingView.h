#pragma once
// A five-star rating control: shows a rating of 0 to 5 as a centred row of
// five stars and, under a touching or dragging finger, sets the rating from
// the finger's horizontal position; the rating is reported when the finger
// lifts (or the touch is cancelled).
//
//   auto rating = std::make_shared<PwStarRatingView>(ui::Rect{0, 0, 200, 30});
//   rating->setStars(0, [](int32_t stars) { ... });   // builds and shows the stars
//
// Geometry: stars of 20 x 20 pt, 28 pt apart (left edge to left edge), 4 pt
// below the top; the row is 132 pt wide and starts at originX = (width - 132) / 2.
// Star i (1 to 5) has the tag i. Gesture recognisers (of an enclosing scroll
// view, or the swipe back) never start from a touch on the control, so a
// drag across it changes the rating. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/View.h"

class PwStarRatingView : public ui::View {
 public:
  static constexpr int32_t kStarCount = 5;
  static constexpr double kStarSize = 20;
  static constexpr double kStarSpacing = 28;
  static constexpr double kStarTop = 4;
  static constexpr double kRowWidth = 132;
  static constexpr double kNibBuildDelay = 0.1;
  static constexpr const char* kFullStarImage = "large_star_full.png";
  static constexpr const char* kEmptyStarImage = "large_star_empty.png";

  using CallBack = std::function<void(int32_t stars)>;

  // Plain construction: the stars are built by the first setStars call (or,
  // for a control from a nib, 0.1 s after awakeFromNib).
  explicit PwStarRatingView(ui::Rect frame = {});

  int32_t stars = 0;
  // When 1 or more, a touch left of the stars gives 1 instead of 0.
  int64_t lowStar = 0;
  CallBack callBackBlock;
  // The alternative report: the action runs while the target lives.
  std::weak_ptr<void> target;
  CallBack callBackAction;
  double originX = 0;
  bool isInitialized = false;

  void awakeFromNib() override;

  void setStars(int32_t value);
  void setStars(int32_t value, CallBack callbackBlock);
  void setStars(int32_t value, std::weak_ptr<void> target, CallBack callbackAction);
  void setLowStar(int64_t value) { lowStar = value; }

  // The first time: builds the five stars; afterwards only updates them.
  void setupInterface();
  void updateStarUI();

  // On touch begin and every move: the rating from the last touch's position
  // when it lies inside the control.
  void handleStarTouches(const ui::Touches& touches, const ui::Event& event);
  // Reports the rating to the target's action, then to the block.
  void performCallBackWithStarValue();

  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override { return false; }
  void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
  void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
  void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
  void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;

  // "stars 3/5" once the stars are built.
  void describe(ui::DescribeContext& context) const override;
};
