#pragma once
// The course page's first page: the course introduction, folded to five
// lines when longer (a button unfolds and folds it), and below it a block
// about the lecturer or the institution (avatar, name, introduction). The
// page can always be pulled by at least one point, so that it reports the
// direction of a scroll to the course page, which folds its header.
//
//   auto info = std::make_shared<CourseInfoView>(pageFrame);
//   info->scrollDelegate = page;     // scrollDown(YES) pulled down, NO scrolled up
//   info->loadInfo(course);
//
// Main thread only.

#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Weak.h"

class Course;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class CourseInfoViewDelegate : public ui::Delegate {
 public:
  virtual void scrollDown(bool down) {}
};

class CourseInfoView : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  static constexpr int64_t kFoldedTag = 10;
  static constexpr int64_t kUnfoldedTag = 11;
  static constexpr double kFoldedLines = 5;

  explicit CourseInfoView(ui::Rect frame);

  std::shared_ptr<ui::Label> info;
  ui::Size contentSizeOfText;  // the measured size of the whole introduction
  ui::Size singleSize;         // the measured size of one line ("课堂")
  ui::Rect infoRect;           // the introduction's frame as first laid out
  std::shared_ptr<ui::View> moveView;
  std::shared_ptr<ui::Button> foldButton;
  std::shared_ptr<ui::ImageView> avatar;
  std::shared_ptr<ui::Label> lecturer;
  std::shared_ptr<ui::Label> lecturerIntroduction;
  ui::Weak<CourseInfoViewDelegate> scrollDelegate;

  // Builds the page's content for the course (again on each call).
  void loadInfo(const std::shared_ptr<Course>& course);
  // The fold button: folds or unfolds the introduction.
  void openContent(ui::Button& button);

  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  double lines() const;
  // Places the lower block under the introduction and fits the content.
  void fitContent();
};
