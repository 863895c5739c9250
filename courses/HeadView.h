#pragma once
// The filter header of the new-courses list: a mode button and, beside it,
// either a row of periods (30 days to one year) or a year scroller with a
// month scroller. Every change tells the delegate, which fetches the new
// courses of that period or that year and month.
//
//   auto head = std::make_shared<HeadView>(ui::Rect{0, 64, 320, 40});
//   head->delegate = list;            // refreshViewWithPeriod("60") ...
//
// Nothing is sent at construction. Periods are days as text ("30", "60",
// "90", "182", "365"); months are two digits. The current year offers its
// months from the current month down to "01", earlier years "12" to "01";
// the years run from the current one down to 2010.
//
// Tags: period buttons 10 to 14, year buttons 100 upwards (100 the current
// year), month buttons 1000 upwards; markers 500 (period), 501 (year), 502
// (month). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
class ScrollView;
}  // namespace ui

class HeadViewDelegate : public ui::Delegate {
 public:
  virtual void refreshViewWithPeriod(const std::string& days) {}
  virtual void refreshViewWithYear(const std::string& year, const std::string& month) {}
};

class HeadView : public ui::View {
 public:
  static constexpr int64_t kPeriodMode = 10;
  static constexpr int64_t kYearMonthMode = 11;
  static constexpr int32_t kFirstYear = 2010;
  static constexpr double kItemWidth = 45;
  static constexpr double kMarkerDuration = 0.2;

  // Built for today (UtilManager's year and month).
  explicit HeadView(ui::Rect frame);
  // Built as in that year and month (1 to 12).
  HeadView(ui::Rect frame, int32_t currentYear, int32_t currentMonth);

  std::shared_ptr<ui::Button> selectButton;  // its tag holds the mode
  std::shared_ptr<ui::View> periodView;
  std::shared_ptr<ui::ScrollView> periodScroll;
  std::shared_ptr<ui::View> timeView;
  std::shared_ptr<ui::ScrollView> yearScroll;
  std::shared_ptr<ui::ScrollView> monthScroll;
  std::vector<std::string> titleArray;  // the periods, days as text
  std::string periodStr;
  std::string yearStr;
  std::string monthStr;
  double periodID = 10;  // the tag of the chosen period button
  ui::Weak<HeadViewDelegate> delegate;

  // Rebuilds the month buttons from index s of "12", "11", ... "01".
  void loadMonthButton(int64_t start);

  // --- actions
  void selectType();
  void periodButtonClick(ui::Button& button);
  void yearButtonClick(ui::Button& button);
  void monthButtonClick(ui::Button& button);

 private:
  std::shared_ptr<ui::Button> itemButton(ui::View& parent, ui::Rect frame, const std::string& title, int64_t tag,
                                         void (HeadView::*action)(ui::Button&));
  std::shared_ptr<ui::ScrollView> scroller(ui::View& parent, ui::Rect frame, double markerWidth, int64_t markerTag);
  void moveMarker(ui::ScrollView& scroller, int64_t markerTag, double x);
  int32_t currentYear_;
  int32_t currentMonth_;
};
