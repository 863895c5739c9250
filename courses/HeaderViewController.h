#pragma once
// The course page's header: the course's name, its number of electing users,
// its number of comments, its average rating as five stars, and the four tabs
// (information, chapters, evaluation, note) with a marker under the selected
// one. The top 180 points are the area the embedded player covers; the
// lower 130 hold the course data and the tabs.
//
//   auto header = std::make_shared<HeaderViewController>();
//   header->view()->setFrame({0, 64, width, 310});
//   header->delegate = page;             // scrollMove(tab) on a tab tap
//   header->loadInfo(course);            // selects the chapter tab
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"

class Course;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class HeaderViewControllerDelegate : public ui::Delegate {
 public:
  // A tab was tapped (0 information, 1 chapters, 2 evaluation, 3 note).
  virtual void scrollMove(int32_t index) {}
};

class HeaderViewController : public BaseViewController, public ui::GestureRecognizerDelegate {
 public:
  static constexpr double kHeight = 310;
  static constexpr double kTabWidth = 80;
  static constexpr double kMarkerDuration = 0.3;
  static constexpr int64_t kFirstTabTag = 100;
  static constexpr int64_t kFirstStarTag = 11;

  int32_t width = 0;
  std::shared_ptr<ui::View> lineView;
  std::shared_ptr<ui::Label> courseName;
  std::shared_ptr<ui::Label> peopleNumber;
  std::shared_ptr<ui::Label> commentCount;
  std::vector<std::shared_ptr<ui::ImageView>> stars;  // tags 11 to 15
  ui::Weak<HeaderViewControllerDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;

  // Fills the header from the course and marks the chapter tab.
  void loadInfo(const std::shared_ptr<Course>& course);
  // Fills the header from the course: its name, electing users, comment
  // count and stars.
  void showInfo(const Course& course);
  // Colours tab n in the theme colour, the others gray, and slides the
  // marker under it in 0.3 s.
  void moveLineView(int32_t index);
  // A tab's action: marks it and tells the delegate.
  void buttonClick(ui::Button& sender);
  // Touches on buttons and sliders stay theirs.
  bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
};
