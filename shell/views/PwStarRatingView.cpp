/*
 * Shows the rating as five tagged image views, built once and then only re-imaged, and turns
 * touches into a rating. Each touch begin and move rereads the finger's position. Lifting or
 * cancelling reports through performCallBackWithStarValue. Any setStars overload builds the row on
 * first use; a control made from a nib builds it itself after a short delay.
 */
#include "shell/views/PwStarRatingView.h"

#include <utility>

#include "platform/base/Dispatch.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"

PwStarRatingView::PwStarRatingView(ui::Rect frame) : ui::View(frame) {}

void PwStarRatingView::awakeFromNib() {
  ui::View::awakeFromNib();
  lowStar = 0;
  std::weak_ptr<ui::View> weak = sharedView();
  // The delayed build holds the view only weakly, so nothing runs if the view is gone within the
  // 0.1 s.
  dispatch::after(kNibBuildDelay, [weak] {
    if (auto self = std::static_pointer_cast<PwStarRatingView>(weak.lock())) self->setupInterface();
  });
}

void PwStarRatingView::setStars(int32_t value) {
  stars = value;
  setupInterface();
}

void PwStarRatingView::setStars(int32_t value, CallBack callbackBlock) {
  stars = value;
  setupInterface();
  callBackBlock = std::move(callbackBlock);
}

void PwStarRatingView::setStars(int32_t value, std::weak_ptr<void> reportTarget, CallBack callbackAction) {
  stars = value;
  target = std::move(reportTarget);
  callBackAction = std::move(callbackAction);
  setupInterface();
}

void PwStarRatingView::setupInterface() {
  if (isInitialized) {
    updateStarUI();
    return;
  }
  // Any views already inside, including those from a nib, are dropped, so only the five stars
  // carry the tags 1 to 5.
  removeAllSubviews();
  // Set once, from the width at build time. With a width of 200, originX is 34 and the stars start
  // at 34, 62, 90, 118 and 146.
  originX = (frame().width() - kRowWidth) / 2;
  for (int32_t i = 1; i <= kStarCount; ++i) {
    auto star = std::make_shared<ui::ImageView>(
        ui::Rect{originX + static_cast<double>(i - 1) * kStarSpacing, kStarTop, kStarSize, kStarSize});
    star->tag = i;
    addSubview(star);
  }
  isInitialized = true;
  updateStarUI();
}

void PwStarRatingView::updateStarUI() {
  for (int32_t i = 1; i <= kStarCount; ++i) {
    if (auto* star = viewWithTagAs<ui::ImageView>(i)) {
      // With stars at 3, stars 1 to 3 show full and stars 4 and 5 show empty. Before the build no
      // tagged view is found, so nothing changes.
      star->setImage(ui::Image::named(i <= stars ? kFullStarImage : kEmptyStarImage));
    }
  }
}

void PwStarRatingView::handleStarTouches(const ui::Touches& touches, const ui::Event&) {
  if (touches.empty() || !touches.back()) return;
  const ui::Point p = touches.back()->locationInView(this);
  // A finger outside the control leaves the last rating in place.
  if (!bounds().contains(p)) return;
  const double x = p.x;
  const double o = originX;
  // Bands are 28 points wide from originX. With originX 34, x = 100 is under 118 and gives 3;
  // anything past 146 gives 5.
  if (x <= o) {
    stars = lowStar >= 1 ? 1 : 0;
  } else if (x <= o + kStarSpacing) {
    stars = 1;
  } else if (x <= o + 2 * kStarSpacing) {
    stars = 2;
  } else if (x <= o + 3 * kStarSpacing) {
    stars = 3;
  } else if (x <= o + 4 * kStarSpacing) {
    stars = 4;
  } else {
    stars = 5;
  }
  updateStarUI();
}

void PwStarRatingView::performCallBackWithStarValue() {
  // Touches arrive on the main thread, where the action runs at once.
  if (callBackAction && !target.expired()) callBackAction(stars);
  if (callBackBlock) callBackBlock(stars);
}

void PwStarRatingView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
  handleStarTouches(touches, event);
}

void PwStarRatingView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
  handleStarTouches(touches, event);
}

void PwStarRatingView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
  handleStarTouches(touches, event);
  performCallBackWithStarValue();
}

void PwStarRatingView::touchesCancelled(const ui::Touches&, const ui::Event&) {
  // A cancelled touch sets no new rating: the one reached by the last move is redrawn and
  // reported.
  updateStarUI();
  performCallBackWithStarValue();
}

void PwStarRatingView::describe(ui::DescribeContext& context) const {
  if (!isInitialized) return;
  std::string s = "stars";
  if (!name.empty()) s += " @" + name;
  if (tag) s += " #" + std::to_string(tag);
  context.line(s + " " + std::to_string(stars) + "/" + std::to_string(kStarCount));
}
