#pragma once
// The row of every course list (nib and reuse identifier
// "FinishedCourseCell"): the course's logo, name, lecturer and the
// lecturer's introduction, upload date, length, number of electing users, a
// badge for courses uploaded in the last 30 days and the user's progress.
//
//   table->registerNib(FinishedCourseCell::kIdentifier, FinishedCourseCell::kIdentifier);
//   auto cell = std::dynamic_pointer_cast<FinishedCourseCell>(
//       table->dequeueReusableCell(FinishedCourseCell::kIdentifier, indexPath));
//   cell->setCourse(course, indexPath.row);
//
// Below the name (as tall as its text) the block `moveView` holds the other
// parts; its progress block follows the introduction, at least 105 points
// down. Lists that show no progress hide `progressView` after the fill.
//
// Main thread (the fill reads the study rows of the enrolment).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class Course;

namespace ui {
class ImageView;
class Label;
class ProgressView;
}  // namespace ui

class FinishedCourseCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "FinishedCourseCell";
  // Widths the row's texts wrap at (the row height is worked out from them).
  static constexpr double kTitleWidth = 265;
  static constexpr double kIntroductionWidth = 165;
  static constexpr double kTitleFontSize = 17;
  static constexpr double kIntroductionFontSize = 15;
  // Below this the badge of a new course shows.
  static constexpr int32_t kNewCourseDays = 31;

  FinishedCourseCell();
  // The nib's factory (registered under kIdentifier).
  static void registerNib();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> lecturerLabel;
  std::shared_ptr<ui::Label> introductionLabel;
  std::shared_ptr<ui::Label> createTime;
  std::shared_ptr<ui::Label> periodLabel;
  std::shared_ptr<ui::Label> electiveLabel;
  std::shared_ptr<ui::ImageView> courseImageView;
  std::shared_ptr<ui::ImageView> signImageView;
  std::shared_ptr<ui::ImageView> moreImageView;
  std::shared_ptr<ui::View> moveView;
  std::shared_ptr<ui::View> frameView;
  std::shared_ptr<ui::View> peopleView;
  std::shared_ptr<ui::View> progressView;
  std::shared_ptr<ui::Label> progressLabel;
  std::shared_ptr<ui::ProgressView> progress;
  // The seconds studied in the enrolment since the last upload, read at the
  // last fill.
  int32_t studySeconds = 0;

  // Fills the row from the course (the row index has no effect).
  void setCourse(const std::shared_ptr<Course>& course, int64_t row);

  // The progress shown: the course's progress plus the whole minutes
  // studied since the last upload over the course's length (left out for a
  // length of 0), at most 1, never below 0 or not a number.
  static double progressValue(double progress, int32_t seconds, int32_t periodMinutes);
  // The badge of a course uploaded on that date ("yyyy-MM-dd", the first ten
  // characters are read): under 31 days ago; an unreadable date shows none.
  static bool isNewCourse(const std::string& createTime);

  void layoutSubviews() override;
};
