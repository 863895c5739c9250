/*
 * Builds the new-courses filter header and keeps the current choice in periodStr, yearStr and
 * monthStr, which are the values the delegate receives. Every scroller is made by scroller, which
 * puts a sliding marker image under its buttons, and every item button is made by itemButton and
 * routed to one member action. Choosing a period, year or month moves that scroller's marker with
 * moveMarker, may scroll the item into view, and reports the whole current choice. A new year also
 * rebuilds the month buttons through loadMonthButton.
 */
#include "courses/HeadView.h"

#include <cmath>

#include "core/util/UtilManager.h"
#include "platform/base/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"

namespace {

// Marker tags stay below kFirstMonthTag, so when loadMonthButton removes tags from 1000 up, the
// month marker is kept.
constexpr int64_t kPeriodMarker = 500;
constexpr int64_t kYearMarker = 501;
constexpr int64_t kMonthMarker = 502;
constexpr int64_t kFirstPeriodTag = 10;
constexpr int64_t kFirstYearTag = 100;
constexpr int64_t kFirstMonthTag = 1000;
const ui::Color kPanelColor = ui::Color::rgb(200, 200, 200);

// An empty date text gives 0. A year of 0 makes no year buttons, and a month of 0 makes
// loadMonthButton clamp to all twelve months.
int32_t todayPart(int32_t code) {
  const std::string text = UtilManager::getDateTime(code);
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// "12", "11", ... "01": the month at index i.
std::string monthAt(int64_t index) { return base::strings::format("%02d", static_cast<int>(12 - index)); }

// Only 182 and 365 get names of their own; every other period shows its days followed by the day
// suffix.
std::string periodTitle(const std::string& days) {
  if (days == "182") return "半年";
  if (days == "365") return "一年";
  return days + "天";
}

}  // namespace

HeadView::HeadView(ui::Rect frame) : HeadView(frame, todayPart(2), todayPart(3)) {}

HeadView::HeadView(ui::Rect frame, int32_t currentYear, int32_t currentMonth)
    : ui::View(frame), currentYear_(currentYear), currentMonth_(currentMonth) {
  const double h = frame.height();
  setBackgroundColor(ui::Color::rgb(225, 225, 225));

  selectButton = std::make_shared<ui::Button>(ui::Rect{10, 5, 60, h - 10});
  selectButton->name = "selectButton";
  selectButton->setBackgroundImage(ui::Image::named("botton_qijian"));
  selectButton->setTitle("期间");
  selectButton->setTitleColor(ui::Color::whiteColor());
  selectButton->titleLabel().font = ui::Font::system(14);
  selectButton->tag = kPeriodMode;
  selectButton->addTarget(ui::TouchUpInside, [this](ui::Control&) { selectType(); });
  addSubview(selectButton);

  // Periods.
  titleArray = {"30", "60", "90", "182", "365"};
  periodStr = "30";
  periodView = std::make_shared<ui::View>(ui::Rect{85, 5, 225, h - 10});
  periodView->name = "periodView";
  periodView->setBackgroundColor(kPanelColor);
  periodView->layer().cornerRadius = 4;
  periodView->clipsToBounds = true;
  addSubview(periodView);
  // The period panel is exactly five 45-point items wide, so the content size equals the frame and
  // the row never needs to scroll.
  periodScroll = scroller(*periodView, periodView->bounds(), kItemWidth, kPeriodMarker);
  periodScroll->setBackgroundColor(ui::Color::clearColor());
  periodScroll->name = "periodScroll";
  for (size_t i = 0; i < titleArray.size(); ++i)
    itemButton(*periodScroll, {kItemWidth * i, 0, kItemWidth, h - 10}, periodTitle(titleArray[i]),
               kFirstPeriodTag + static_cast<int64_t>(i), &HeadView::periodButtonClick);
  periodScroll->setContentSize({kItemWidth * titleArray.size(), h - 10});
  // Matches the first period button's tag, so a tap on it is ignored as already chosen.
  periodID = kFirstPeriodTag;

  // Years and months.
  timeView = std::make_shared<ui::View>(ui::Rect{85, 5, 225, h - 10});
  timeView->name = "timeView";
  timeView->setHidden(true);
  addSubview(timeView);
  // The year scroller shows two 45-point items at once; the month scroller beside it shows three
  // items of 42.
  yearScroll = scroller(*timeView, {0, 0, 2 * kItemWidth, h - 10}, kItemWidth, kYearMarker);
  yearScroll->name = "yearScroll";
  // One button per year, from currentYear_ down to kFirstYear. A currentYear_ of kFirstYear + 3
  // gives four buttons, tagged 100 to 103.
  const int32_t years = std::max(0, currentYear_ - (kFirstYear - 1));
  for (int32_t k = 0; k < years; ++k)
    itemButton(*yearScroll, {kItemWidth * k, 0, kItemWidth, h - 10}, std::to_string(currentYear_ - k),
               kFirstYearTag + k, &HeadView::yearButtonClick);
  yearScroll->setContentSize({kItemWidth * years, h - 10});
  yearStr = std::to_string(currentYear_);
  monthScroll = scroller(*timeView, {100, 0, 126, h - 10}, 126.0 / 3, kMonthMarker);
  monthScroll->name = "monthScroll";
  // The current month's index in the "12" to "01" list: month 3 gives start 9.
  loadMonthButton(12 - currentMonth_);
}

std::shared_ptr<ui::ScrollView> HeadView::scroller(ui::View& parent, ui::Rect frame, double markerWidth,
                                                   int64_t markerTag) {
  auto scroll = std::make_shared<ui::ScrollView>(frame);
  scroll->setBackgroundColor(kPanelColor);
  scroll->layer().cornerRadius = 4;
  scroll->clipsToBounds = true;
  scroll->showsHorizontalScrollIndicator = false;
  scroll->showsVerticalScrollIndicator = false;
  scroll->pagingEnabled = false;
  // Added before any button, so the marker lies beneath the titles.
  auto marker = std::make_shared<ui::ImageView>(ui::Image::named("top_channel_item_bg"));
  marker->setFrame({0, 0, markerWidth, frame.height()});
  marker->tag = markerTag;
  scroll->addSubview(marker);
  parent.addSubview(scroll);
  return scroll;
}

std::shared_ptr<ui::Button> HeadView::itemButton(ui::View& parent, ui::Rect frame, const std::string& title,
                                                 int64_t tag, void (HeadView::*action)(ui::Button&)) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(ui::Color::whiteColor());
  button->titleLabel().font = ui::Font::system(14);
  button->tag = tag;
  button->addTarget(ui::TouchUpInside, [this, action](ui::Control& sender) {
    if (auto* b = dynamic_cast<ui::Button*>(&sender)) (this->*action)(*b);
  });
  parent.addSubview(button);
  return button;
}

// Only the marker's x changes, animated over kMarkerDuration; a scroller without its marker is
// left as it is.
void HeadView::moveMarker(ui::ScrollView& scroll, int64_t markerTag, double x) {
  ui::View* marker = scroll.viewWithTag(markerTag);
  if (!marker) return;
  const ui::Rect f = marker->frame();
  ui::View::animate(kMarkerDuration, [marker, f, x] { marker->setFrame({x, f.y(), f.width(), f.height()}); });
}

void HeadView::loadMonthButton(int64_t start) {
  // An out-of-range start falls back to all twelve months.
  if (start < 0 || start > 11) start = 0;
  monthScroll->setContentOffset({0, 0});
  // Example: a 126-point scroller gives w = 42. With start 9, the content is 126 wide and holds
  // "03", "02" and "01", and "03" becomes monthStr.
  const double w = std::floor(monthScroll->bounds().width() / 3);
  const double h = monthScroll->bounds().height();
  // Iterates over a copy of the subview list, because removing a view changes that list.
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(monthScroll->subviews()))
    if (sub->tag >= kFirstMonthTag) sub->removeFromSuperview();
  monthScroll->setContentSize({w * (12 - start), h});
  monthStr = monthAt(start);
  for (int64_t i = 0; i <= 11 - start; ++i)
    itemButton(*monthScroll, {w * i, 0, w, h}, monthAt(start + i), kFirstMonthTag + i, &HeadView::monthButtonClick);
  // The marker returns to the first month, which is the month monthStr now names.
  if (ui::View* marker = monthScroll->viewWithTag(kMonthMarker)) {
    const ui::Rect f = marker->frame();
    marker->setFrame({0, f.y(), f.width(), f.height()});
  }
}

void HeadView::selectType() {
  // Switching mode reports the new mode's current choice at once, so the delegate refetches
  // without a further tap.
  if (selectButton->tag == kPeriodMode) {
    selectButton->setBackgroundImage(ui::Image::named("botton_nianyue"));
    selectButton->setTitle("年月");
    periodView->setHidden(true);
    timeView->setHidden(false);
    selectButton->tag = kYearMonthMode;
    if (auto* d = delegate.get()) d->refreshViewWithYear(yearStr, monthStr);
  } else {
    selectButton->setBackgroundImage(ui::Image::named("botton_qijian"));
    selectButton->setTitle("期间");
    periodView->setHidden(false);
    timeView->setHidden(true);
    selectButton->tag = kPeriodMode;
    if (auto* d = delegate.get()) d->refreshViewWithPeriod(periodStr);
  }
}

void HeadView::periodButtonClick(ui::Button& button) {
  // A second tap on the chosen period sends nothing.
  if (static_cast<double>(button.tag) == periodID) return;
  periodID = static_cast<double>(button.tag);
  const int64_t i = button.tag - kFirstPeriodTag;
  if (i < 0 || i >= static_cast<int64_t>(titleArray.size())) return;
  moveMarker(*periodScroll, kPeriodMarker, kItemWidth * i);
  periodStr = titleArray[static_cast<size_t>(i)];
  if (auto* d = delegate.get()) d->refreshViewWithPeriod(periodStr);
}

void HeadView::yearButtonClick(ui::Button& button) {
  const int64_t k = button.tag - kFirstYearTag;
  moveMarker(*yearScroll, kYearMarker, kItemWidth * k);
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(monthScroll->subviews()))
    if (sub->tag >= kFirstMonthTag) sub->removeFromSuperview();
  const double offset = yearScroll->contentOffset().x;
  // With two years visible, a tapped year two or more places right of the first visible one
  // becomes the right-hand one, and a year left of the view becomes the left-hand one. For
  // example, at offset 0, tapping tag 102 scrolls to 45.
  if (k - static_cast<int64_t>(std::floor(offset / kItemWidth)) >= 2)
    yearScroll->setContentOffset({kItemWidth * (k - 1), 0}, true);
  else if (offset > kItemWidth * k)
    yearScroll->setContentOffset({kItemWidth * k, 0}, true);
  yearStr = button.currentTitle();
  // Only the current year is cut at the current month; any other year starts again at "12", and
  // monthStr follows the rebuild.
  loadMonthButton(yearStr == std::to_string(currentYear_) ? 12 - currentMonth_ : 0);
  if (auto* d = delegate.get()) d->refreshViewWithYear(yearStr, monthStr);
}

void HeadView::monthButtonClick(ui::Button& button) {
  const int64_t k = button.tag - kFirstMonthTag;
  const double w = std::floor(button.frame().width());
  // The marker steps by a third of the scroller's width, which is the month button width before
  // flooring.
  moveMarker(*monthScroll, kMonthMarker, k * (monthScroll->bounds().width() / 3));
  const double offset = monthScroll->contentOffset().x;
  // The same rule applies with three months visible: at offset 0 with w = 42, tapping index 4
  // scrolls to 84, making it the right-hand one.
  if (w > 0 && k - static_cast<int64_t>(std::floor(offset / w)) >= 3)
    monthScroll->setContentOffset({w * (k - 2), 0}, true);
  else if (offset > w * k)
    monthScroll->setContentOffset({w * k, 0}, true);
  monthStr = button.currentTitle();
  if (auto* d = delegate.get()) d->refreshViewWithYear(yearStr, monthStr);
}
