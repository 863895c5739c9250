#pragma once
// The category panel of the all-courses tab: the categories as buttons,
// three a row; below them a strip of upload years ("所有年份", then the
// current year down to 2010, four visible at a time) and the type switch
// "全部" / "微课". Folded, a title strip covering the year strip and the
// switch reads "<category>-<year>".
//
//   auto panel = std::make_shared<CategoryView>(ui::Rect{0, 64, 320, 0});
//   panel->delegate = tab;
//   const int32_t height = panel->initItem(categories);   // 40 x rows + 60
//
// The first category is chosen as the panel is built; choosing a category
// keeps the year and the type chosen before. A category name of 7 or more
// characters is cut to its first 6 (in the category itself, so the cut name
// is the one reported). The year strip is hidden while "高层讲坛" is chosen.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class CourseCategory;

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class SegmentedControl;
}  // namespace ui

class CategoryViewDelegate : public ui::Delegate {
 public:
  // A category was chosen (the year label and the type as they stand).
  virtual void currentCategory(const std::shared_ptr<CourseCategory>& category, const std::string& year,
                               int32_t type) {}
  // The year or the type changed.
  virtual void currentYear(const std::string& year, int32_t type) {}
  // The title strip was tapped: unfold at once.
  virtual void scrollDown() {}
  // A swipe up on the panel (false): fold.
  virtual void scrollDown(bool down) {}
};

class CategoryView : public ui::View {
 public:
  static constexpr const char* kAllYears = "所有年份";
  static constexpr const char* kTopForum = "高层讲坛";
  static constexpr int32_t kFirstYear = 2010;
  static constexpr double kRowHeight = 40;
  static constexpr double kTitleHeight = 45;
  static constexpr double kLineDuration = 0.3;

  // Built for today's year; `currentYear` names another (tests).
  explicit CategoryView(ui::Rect frame, int32_t currentYear = 0);

  std::vector<std::shared_ptr<CourseCategory>> listArray;
  std::string categoryName;
  std::string yearStr;  // "所有年份" or "%d年"
  int32_t type = 0;     // 0 all, 1 micro-courses
  std::shared_ptr<ui::ScrollView> scrollView;  // the year strip
  std::shared_ptr<ui::View> backView;          // its content
  std::shared_ptr<ui::View> lineView;          // the marker under the chosen year
  double widthA = 0;                           // one year button's width
  std::shared_ptr<ui::SegmentedControl> sc;
  std::shared_ptr<ui::Label> label;            // the title strip's text
  std::shared_ptr<ui::ImageView> allImageView;  // the title strip's background
  ui::Weak<CategoryViewDelegate> delegate;

  // Builds the panel for the categories and answers its height: 40 x rows
  // (three a row) + 60, or 0 (and nothing built) for none.
  int32_t initItem(std::vector<std::shared_ptr<CourseCategory>> categories);
  // YES: the title strip shows over the switch (made transparent); NO: the
  // strip hides and the switch shows.
  void showTitle(bool show);

  // --- actions
  void buttonClick(ui::Button& button);
  void stampButtonClick(ui::Button& button);
  void segmentSelect();
  void tapClick();
  void swipeUp();

 private:
  void addSortView(double y);
  void loadScrollView();
  void performDelegate(int64_t index, bool flag);
  void loadLabelText();
  void moveLineView(int64_t tag);
  int32_t currentYear_;
};
