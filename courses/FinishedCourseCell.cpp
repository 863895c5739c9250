/*
 * Builds the course row's views in code, then fills them and lays them out. The constructor places
 * every label, image and block at a fixed frame. setCourse writes the course's texts, its
 * highlighted length and elective counts, the logo, the badge and the progress, then asks for
 * layout. layoutSubviews sizes the title and the introduction to their text and moves the blocks
 * below them, so moveView grows with its content. registerNib gives the nib registry a factory
 * that builds this cell, so a table dequeuing kIdentifier gets one.
 */
#include "courses/FinishedCourseCell.h"

#include <algorithm>
#include <cmath>

#include "core/model/Course.h"
#include "core/store/StudyDao.h"
#include "core/util/UtilManager.h"
#include "courses/CourseTheme.h"
#include "platform/base/Strings.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextMetrics.h"

namespace {

// Where the parts of the row sit (the nib's layout).
constexpr double kLeft = 10;
constexpr double kTextLeft = 140;
constexpr double kLineHeight = 18;
constexpr double kProgressTop = 105;
constexpr double kProgressHeight = 20;
constexpr double kSmallFont = 13;

// Makes a named label at the frame with the system font at that size and adds it to parent. The
// title and introduction pass 0 lines; layoutSubviews later sets their height from their text.
std::shared_ptr<ui::Label> label(ui::View& parent, const char* name, ui::Rect frame, double fontSize, int lines = 1) {
  auto l = std::make_shared<ui::Label>(frame);
  l->name = name;
  l->font = ui::Font::system(fontSize);
  l->numberOfLines = lines;
  parent.addSubview(l);
  return l;
}

// The y just under a view's frame: the point where the next block is placed.
double bottom(const std::shared_ptr<ui::View>& view) { return view->frame().y() + view->frame().height(); }

void setY(const std::shared_ptr<ui::View>& view, double y) {
  const ui::Rect f = view->frame();
  view->setFrame({f.x(), y, f.width(), f.height()});
}

void setHeight(const std::shared_ptr<ui::View>& view, double height) {
  const ui::Rect f = view->frame();
  view->setFrame({f.x(), f.y(), f.width(), height});
}

// The label's text height at its width, at most 1000.
double textHeight(const ui::Label& l) {
  // Measured at the label's current frame width with a height limit of 1000, so a very long text
  // cannot stretch the row without bound.
  return std::min(1000.0, ui::TextMetrics::boundingSize(l.text(), l.font, l.frame().width(), 1000).height);
}

}  // namespace

// All frames assume a 320-point width. moveView starts 40 points down, but layoutSubviews moves it
// to the title's height plus 20.
FinishedCourseCell::FinishedCourseCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  ui::View& content = contentView();
  titleLabel = label(content, "titleLabel", {15, 10, kTitleWidth, kLineHeight}, kTitleFontSize, 0);

  moveView = std::make_shared<ui::View>(ui::Rect{0, 40, 320, 125});
  moveView->name = "moveView";
  content.addSubview(moveView);
  // A bordered, rounded 122×84 box behind the logo. The logo sits 2 points inside it on every side
  // (118×80 at kLeft + 2, 2).
  frameView = std::make_shared<ui::View>(ui::Rect{kLeft, 0, 122, 84});
  frameView->name = "frameView";
  frameView->layer().borderWidth = 1;
  frameView->layer().borderColor = ui::Color::lightGrayColor();
  frameView->layer().cornerRadius = 4;
  frameView->layer().masksToBounds = true;
  moveView->addSubview(frameView);
  courseImageView = std::make_shared<ui::ImageView>(ui::Rect{kLeft + 2, 2, 118, 80});
  courseImageView->name = "courseImageView";
  moveView->addSubview(courseImageView);
  // The "new" badge covers the logo's top-left corner. setCourse hides it unless the course is
  // new.
  signImageView = std::make_shared<ui::ImageView>(ui::Image::named("icon_new"));
  signImageView->name = "signImageView";
  signImageView->accessibilityLabel = "新课";
  signImageView->setFrame({kLeft, 0, 30, 16});
  moveView->addSubview(signImageView);
  createTime = label(*moveView, "createTime", {kLeft, 88, 122, 16}, 12);
  createTime->textColor = ui::Color::grayColor();

  lecturerLabel = label(*moveView, "lecturerLabel", {kTextLeft, 0, kIntroductionWidth, kLineHeight}, 14);
  introductionLabel =
      label(*moveView, "introductionLabel", {kTextLeft, 22, kIntroductionWidth, kLineHeight}, kIntroductionFontSize, 0);
  introductionLabel->textColor = ui::Color::darkGrayColor();
  // Spans the period and elective lines (2 × 18 + 5 = 41 points tall from y 44). Nothing is added
  // to it here.
  peopleView = std::make_shared<ui::View>(ui::Rect{kTextLeft, 44, kIntroductionWidth, 2 * kLineHeight + 5});
  peopleView->name = "peopleView";
  moveView->addSubview(peopleView);
  periodLabel = label(*moveView, "periodLabel", {kTextLeft, 44, kIntroductionWidth, kLineHeight}, kSmallFont);
  electiveLabel = label(*moveView, "electiveLabel", {kTextLeft, 67, kIntroductionWidth, kLineHeight}, kSmallFont);

  // The progress block starts 105 points into moveView; layoutSubviews pushes it lower when the
  // texts above reach further down.
  progressView = std::make_shared<ui::View>(ui::Rect{0, kProgressTop, 320, kProgressHeight});
  progressView->name = "progressView";
  moveView->addSubview(progressView);
  progress = std::make_shared<ui::ProgressView>(ui::Rect{kLeft, 8, 230, 4});
  progress->name = "progress";
  progress->progressTintColor = courses::kThemeColor;
  progressView->addSubview(progress);
  progressLabel = label(*progressView, "progressLabel", {250, 0, 60, kProgressHeight}, kSmallFont);

  // The arrow's x is fixed at 300; its y is centred by layoutSubviews.
  moreImageView = std::make_shared<ui::ImageView>(ui::Image::named("arrow_right"));
  moreImageView->name = "moreImageView";
  moreImageView->setFrame({300, 0, 8, 14});
  content.addSubview(moreImageView);
}

// Registers only once. A later call finds kIdentifier already known and keeps the first factory.
void FinishedCourseCell::registerNib() {
  if (!ui::Nib::exists(kIdentifier))
    ui::Nib::registerNib(kIdentifier, [](ui::Responder*) {
      return ui::Nib::Objects{std::make_shared<FinishedCourseCell>()};
    });
}

// A null course leaves the row unchanged; on a reused cell that means the previous course's
// content. The row index is not read.
void FinishedCourseCell::setCourse(const std::shared_ptr<Course>& course, int64_t) {
  if (!course) return;
  titleLabel->setText(course->courseName);
  lecturerLabel->setText("主讲人：" + course->lecturer);
  introductionLabel->setText(course->lecturerIntroduction);
  createTime->setText("上传：" + course->createTime);

  // The numbers of "课时：N分钟" and "选课：N人次" in the theme colour.
  const std::string period = std::to_string(course->period);
  // The highlight starts at offset 3, just past the three-character prefix, and spans the digits.
  // For example, period 45 gives "课时：45分钟" with "45" coloured.
  periodLabel->setAttributedText(
      courses::highlighted("课时：" + period + "分钟", 3, period.size(), periodLabel->font));
  const std::string elective = std::to_string(course->elective);
  electiveLabel->setAttributedText(
      courses::highlighted("选课：" + elective + "人次", 3, elective.size(), electiveLabel->font));

  courseImageView->layer().cornerRadius = 4;
  courseImageView->layer().masksToBounds = true;
  UtilManager::showPicture(*courseImageView, course->logo, ui::Image::named("bg_course_image"));

  signImageView->setHidden(!isNewCourse(course->createTime));
  // Courseware type 2 has no progress block; the list's bottomHeight also gives such rows the
  // shorter 28-point bottom.
  progressView->setHidden(course->coursewareType == 2);

  // Read again at every fill, because a reused cell may now show another enrolment.
  studySeconds = StudyDao::sharedInstance().selectScormStudySessionTime(course->courseID, course->user_course_id);
  const double value = progressValue(course->progress, studySeconds, course->period);
  // For example, 0.4567 shows as "45.7%".
  progressLabel->setText(base::strings::format("%.1f%%", value * 100));
  progress->setProgress(value);
  setNeedsLayout();
}

double FinishedCourseCell::progressValue(double progress, int32_t seconds, int32_t periodMinutes) {
  double value = progress;
  // Whole minutes only; a course without a length gains nothing from them.
  if (periodMinutes > 0) value += std::floor(seconds / 60.0) / periodMinutes;
  // NaN must be caught here. std::min(NaN, 1.0) returns NaN, because no comparison with NaN is
  // true.
  if (std::isnan(value) || value < 0) return 0;
  return std::min(value, 1.0);
}

bool FinishedCourseCell::isNewCourse(const std::string& createTime) {
  // Only the date part is passed on; a text shorter than ten characters is passed whole. An
  // interval below 31 days shows the badge.
  return UtilManager::calculateDateInterval(createTime.substr(0, 10)) < kNewCourseDays;
}

// Order matters: the title's height sets moveView's y, and the introduction's height sets period,
// then elective, then the progress block.
void FinishedCourseCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  setHeight(titleLabel, textHeight(*titleLabel));
  const ui::Rect move = moveView->frame();
  moveView->setFrame({0, titleLabel->frame().height() + 20, move.width(), move.height()});
  setHeight(introductionLabel, textHeight(*introductionLabel));
  // With a blank introduction, the period line goes back to y 44, where the constructor put it.
  setY(periodLabel,
       UtilManager::isBlankString(introductionLabel->text()) ? 44 : bottom(introductionLabel) + 5);
  setY(electiveLabel, bottom(periodLabel) + 5);
  const double below = bottom(electiveLabel);
  // Example: a 60-point introduction ends at 82. Period then sits at 87–105 and elective at
  // 110–128. Since 128 > 105, progress goes to 128 and moveView becomes 148 tall.
  setY(progressView, below > kProgressTop ? below : kProgressTop);
  setHeight(moveView, progressView->frame().y() + kProgressHeight);
  const ui::Rect more = moreImageView->frame();
  // Centres the arrow vertically in the cell as it is sized now.
  moreImageView->setFrame({more.x(), (bounds().height() - more.height()) / 2, more.width(), more.height()});
}
