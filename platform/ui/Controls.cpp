// Small controls: slider, switch, segmented control, page control, activity
// indicator, progress bar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Describe.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"

namespace ui {

namespace {
// %g keeps the numbers short: 0.5 prints "0.5", 100 prints "100", and 1e6 prints "1e+06".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
// A named view gets " @name" after its kind, for example "slider @volume".
std::string prefix(const char* kind, const View& v) {
  std::string s = kind;
  if (!v.name.empty()) s += " @" + v.name;
  return s;
}
}  // namespace

// --- Slider

Slider::Slider(Rect frame) : Control(frame) {}

// When the maximum is below the minimum the range collapses to the minimum, so with a range of
// 0..-1 the value is always 0.
void Slider::setValue(double value, bool) { value_ = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue)); }

// Looks up the exact state combination first, then the normal-state thumb, and returns nullptr if
// neither was set.
std::shared_ptr<Image> Slider::thumbImage(unsigned state) const {
  auto it = thumbs_.find(state);
  if (it != thumbs_.end()) return it->second;
  it = thumbs_.find(StateNormal);
  return it == thumbs_.end() ? nullptr : it->second;
}

void Slider::userSlide(double value, bool outside) {
  userDrag(value, 1, outside ? TouchEnding::Outside : TouchEnding::Inside);
}

// Replays a drag: TouchDown, then values stepped evenly from the current one. From 0 to 1 in 4
// steps gives 0.25, 0.5, 0.75 and 1. A continuous slider sends ValueChanged at each step,
// otherwise it sends it once, and the chosen ending event comes last.
void Slider::userDrag(double value, int steps, TouchEnding ending) {
  if (!isEnabled()) return;
  auto keep = sharedView();
  steps = std::max(1, steps);
  const double from = value_;
  setHighlighted(true);
  sendActions(TouchDown);
  for (int k = 1; k <= steps; ++k) {
    // The last step uses the target value itself, so the division cannot leave it slightly off.
    setValue(k == steps ? value : from + (value - from) * k / steps);
    if (continuous) sendActions(ValueChanged);
  }
  if (!continuous) sendActions(ValueChanged);
  setHighlighted(false);
  sendActions(ending == TouchEnding::Inside    ? TouchUpInside
              : ending == TouchEnding::Outside ? TouchUpOutside
                                               : TouchCancel);
}

bool Slider::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // Moving the thumb is not a swipe or a drag of anything around it.
  if (recognizer.view() != this &&
      (recognizer.kind() == GestureKind::Pan || recognizer.kind() == GestureKind::Swipe)) {
    return false;
  }
  // The tap rule of Control still applies to all other recognisers.
  return Control::gestureRecognizerShouldBegin(recognizer);
}

namespace {
// The value as far as a person can tell it on the track: to the largest
// decimal step no finer than one point of its width (0..1 over 200 points:
// two decimals; seconds over a few hundred points: whole seconds), so that
// a value moved by the clock between two runs reads the same in both.
std::string seenValue(double value, double minimum, double maximum, double width) {
  const double perPoint = std::abs(maximum - minimum) / std::max(width, 1.0);
  // A range of 0..300 over 150 points gives 2 per point, -log10 of that is -0.3, the floor is -1,
  // and this is clamped to 0 decimals. A zero range also gives 0 decimals.
  int decimals = perPoint > 0 ? static_cast<int>(std::floor(-std::log10(perPoint))) : 0;
  decimals = std::clamp(decimals, 0, 6);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // Trailing zeros are dropped only after a decimal point: "0.50" becomes "0.5" and "1.00" becomes
  // "1".
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to "-0", which is printed as "0".
  return s == "-0" ? "0" : s;
}
}  // namespace

void Slider::describe(DescribeContext& context) const {
  // Produces lines such as "slider @volume 0.5 (0..1)".
  context.line(prefix("slider", *this) + " " + seenValue(value_, minimumValue, maximumValue, bounds().width()) +
               " (" + number(minimumValue) + ".." + number(maximumValue) + ")" + (isEnabled() ? "" : " (disabled)"));
}

// --- Switch

Switch::Switch(Rect frame) : Control(frame.isEmpty() ? Rect{frame.x(), frame.y(), 51, 31} : frame) {}

// Toggles only when the touch ends inside, and sends ValueChanged before Control::touchesEnded
// sends TouchUpInside.
void Switch::touchesEnded(const Touches& touches, const Event& event) {
  if (!isEnabled()) return;
  Touch* t = event.firstTouch();
  if (t && pointInside(t->locationInView(this))) {
    on_ = !on_;
    sendActions(ValueChanged, &event);
  }
  Control::touchesEnded(touches, event);
}

void Switch::describe(DescribeContext& context) const {
  context.line(prefix("switch", *this) + (on_ ? " on" : " off") + (isEnabled() ? "" : " (disabled)"));
}

// --- SegmentedControl

SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect{0, 0, 60.0 * static_cast<double>(std::max<size_t>(1, items.size())), 29}),
      titles_(std::move(items)),
      enabled_(titles_.size(), true) {}

void SegmentedControl::setTitle(const std::string& title, size_t index) {
  if (index < titles_.size()) titles_[index] = title;
}

// Past-the-end indices append. A selected index at or after the insertion point moves up, so
// selection 2 with an insert at 1 becomes 3.
void SegmentedControl::insertSegment(const std::string& title, size_t index, bool) {
  index = std::min(index, titles_.size());
  titles_.insert(titles_.begin() + static_cast<long>(index), title);
  enabled_.insert(enabled_.begin() + static_cast<long>(index), true);
  if (selected_ >= static_cast<int64_t>(index)) ++selected_;
}

// Removing the selected segment clears the selection, and selections after it move down by one.
void SegmentedControl::removeSegment(size_t index, bool) {
  if (index >= titles_.size()) return;
  titles_.erase(titles_.begin() + static_cast<long>(index));
  enabled_.erase(enabled_.begin() + static_cast<long>(index));
  if (selected_ == static_cast<int64_t>(index)) {
    selected_ = kNoSegment;
  } else if (selected_ > static_cast<int64_t>(index)) {
    --selected_;
  }
}

void SegmentedControl::removeAllSegments() {
  titles_.clear();
  enabled_.clear();
  selected_ = kNoSegment;
}

void SegmentedControl::setEnabledForSegment(bool enabled, size_t index) {
  if (index < enabled_.size()) enabled_[index] = enabled;
}

bool SegmentedControl::isEnabledForSegment(size_t index) const { return index < enabled_.size() && enabled_[index]; }

void SegmentedControl::setSelectedSegmentIndex(int64_t index) {
  // Any index outside the titles, negative ones included, becomes kNoSegment.
  selected_ = (index >= 0 && index < static_cast<int64_t>(titles_.size())) ? index : kNoSegment;
}

bool SegmentedControl::userSelectSegment(size_t index) {
  if (!isEnabled() || !isEnabledForSegment(index)) return false;
  auto keep = sharedView();
  selected_ = static_cast<int64_t>(index);
  sendActions(ValueChanged);
  // A momentary control is selected only while the ValueChanged actions run.
  if (momentary) selected_ = kNoSegment;
  return true;
}

void SegmentedControl::touchesEnded(const Touches& touches, const Event& event) {
  Touch* t = event.firstTouch();
  if (t && !titles_.empty() && isEnabled()) {
    Point p = t->locationInView(this);
    if (pointInside(p)) {
      // Segments share the width equally: with 180 points and 3 segments each is 60 wide, and x
      // 130 picks segment 2. The min keeps a touch at the right edge in the last segment.
      double w = bounds().width() / static_cast<double>(titles_.size());
      size_t index = std::min(titles_.size() - 1, static_cast<size_t>(std::max(0.0, p.x / w)));
      userSelectSegment(index);
    }
  }
  Control::touchesEnded(touches, event);
}

void SegmentedControl::describe(DescribeContext& context) const {
  std::string s = prefix("segments", *this) + ":";
  for (size_t i = 0; i < titles_.size(); ++i) {
    // Produces lines such as "segments: A | [B] | C".
    s += (i ? " | " : " ") + (static_cast<int64_t>(i) == selected_ ? "[" + titles_[i] + "]" : titles_[i]);
  }
  context.line(s);
}

// --- PageControl

PageControl::PageControl(Rect frame) : Control(frame) {}

// Clamped to 0..numberOfPages-1, and with no pages the page is 0.
void PageControl::setCurrentPage(int64_t page) { current_ = std::clamp<int64_t>(page, 0, std::max<int64_t>(0, numberOfPages - 1)); }

void PageControl::touchesEnded(const Touches& touches, const Event& event) {
  Touch* t = event.firstTouch();
  if (t && isEnabled() && numberOfPages > 0) {
    Point p = t->locationInView(this);
    int64_t before = current_;
    // A tap in the left half goes back a page and one in the right half goes forward. At either
    // end the clamp keeps the page, so no ValueChanged is sent.
    setCurrentPage(p.x < bounds().width() / 2 ? current_ - 1 : current_ + 1);
    if (current_ != before) sendActions(ValueChanged, &event);
  }
  Control::touchesEnded(touches, event);
}

void PageControl::describe(DescribeContext& context) const {
  // No pages (a banner strip still empty): there are no dots to read.
  if (numberOfPages <= 0 || (hidesForSinglePage && numberOfPages <= 1)) return;
  if (pagesTurnByThemselves) {
    context.line(prefix("pages", *this) + " " + std::to_string(numberOfPages) + ", turning by themselves");
    return;
  }
  // Pages are shown 1-based: page 0 of 3 reads "pages 1/3".
  context.line(prefix("pages", *this) + " " + std::to_string(current_ + 1) + "/" + std::to_string(numberOfPages));
}

// --- ActivityIndicatorView

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle s) : View(Rect{0, 0, 20, 20}), style(s) {
  // Starts hidden until startAnimating shows it.
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  // Stays visible after stopping unless hidesWhenStopped is set.
  if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::describe(DescribeContext& context) const {
  // A stopped indicator adds no line even if it is visible.
  if (animating_) context.line(prefix("spinner", *this));
}

// --- ProgressView

ProgressView::ProgressView(Rect frame) : View(frame) {}

// Clamped, so 1.5 becomes 1 and -0.2 becomes 0.
void ProgressView::setProgress(double progress, bool) { progress_ = std::clamp(progress, 0.0, 1.0); }

void ProgressView::describe(DescribeContext& context) const {
  // To a tenth of a percent, as the labels beside the bars print it.
  char percent[16];
  // A progress of 0.4567 prints "45.7%".
  std::snprintf(percent, sizeof percent, "%.1f%%", progress_ * 100);
  context.line(prefix("progress", *this) + " " + percent);
}

}  // namespace ui
