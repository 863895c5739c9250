/*
 * Builds a scrollable course page: the course introduction, folded to kFoldedLines lines when it
 * runs longer, and under it a movable block with the fold button, a divider, a heading, the
 * avatar, the lecturer's name and the lecturer's introduction. loadInfo measures the introduction
 * and stores contentSizeOfText, singleSize and infoRect, which openContent and lines read later,
 * so loadInfo must run first. openContent uses the button's tag to switch the introduction's
 * height and moves the block to follow it. fitContent keeps the content at least one point taller
 * than the page, and scrollViewDidScroll reports the scroll direction to scrollDelegate.
 */
#include "courses/CourseInfoView.h"

#include <algorithm>
#include <cmath>

#include "core/model/Course.h"
#include "core/util/UtilManager.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextMetrics.h"

namespace {

constexpr double kMeasureHeight = 1000;
// Used as the paragraph line spacing and also added once per line to the measured height, because
// measure uses a plain font without that spacing.
constexpr double kLineGap = 5;

// Returns the size of the text in the system font when wrapped to width; used for the whole
// introduction, one sample line and the lecturer's introduction.
ui::Size measure(const std::string& text, double fontSize, double width) {
  return ui::TextMetrics::boundingSize(text, ui::Font::system(fontSize), width, kMeasureHeight);
}

}  // namespace

// The view is its own scroll delegate, so its own scrolling reaches scrollViewDidScroll.
CourseInfoView::CourseInfoView(ui::Rect frame) : ui::ScrollView(frame) {
  name = "courseInfoView";
  setBackgroundColor(ui::Color::rgb(247, 247, 247));
  delegate = this;
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
}

// The result is fractional, e.g. a 108-point text with 18-point lines gives 6. It returns 0 when
// one line measures 0, which avoids dividing by zero.
double CourseInfoView::lines() const {
  return singleSize.height > 0 ? contentSizeOfText.height / singleSize.height : 0;
}

void CourseInfoView::loadInfo(const std::shared_ptr<Course>& course) {
  // Iterates over a copy, because removeFromSuperview changes the live list. This lets loadInfo
  // rebuild the page on every call.
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews())) sub->removeFromSuperview();
  const double pageWidth = bounds().width();
  // Leaves a 10-point margin on each side, e.g. a 375-point page gives 355.
  const double w = std::floor(pageWidth - 20);
  // A missing course or a blank introduction becomes empty text, which measures as zero lines and
  // so never folds.
  const std::string intro =
      course && !UtilManager::isBlankString(course->courseIntroduction) ? course->courseIntroduction : "";

  ui::ParagraphStyle style;
  style.lineSpacing = kLineGap;
  ui::TextAttributes attributes;
  attributes.font = ui::Font::system(15);
  attributes.paragraphStyle = style;
  info = std::make_shared<ui::Label>();
  info->name = "info";
  info->font = ui::Font::system(15);
  info->textColor = ui::Color::grayColor();
  info->numberOfLines = 0;
  info->setAttributedText(ui::AttributedString(intro, attributes));

  contentSizeOfText = measure(intro, 15, w);
  singleSize = measure("课堂", 15, w);
  // Only text longer than kFoldedLines folds. With 18-point lines, the folded height is (18 + 5) ×
  // 5 = 115, and an unfolded five-line text is 90 + 5 × 5 = 115 as well.
  const bool folds = lines() > kFoldedLines;
  const double height = folds ? (singleSize.height + kLineGap) * kFoldedLines
                              : contentSizeOfText.height + lines() * kLineGap;
  info->setFrame({10, 15, w, height});
  // Keeps the width for openContent.
  infoRect = info->frame();
  addSubview(info);

  // The height of 200 is temporary; the block is resized once its contents are placed.
  moveView = std::make_shared<ui::View>(ui::Rect{0, info->frame().maxY(), pageWidth, 200});
  moveView->name = "moveView";
  addSubview(moveView);

  // Sits at the top right of the block, just under the introduction. The button starts with the
  // folded tag and is hidden when the text fits.
  foldButton = std::make_shared<ui::Button>(ui::Rect{pageWidth - 68, 5, 58, 27});
  foldButton->name = "foldButton";
  foldButton->setBackgroundImage(ui::Image::named("btn_group_open1"));
  foldButton->tag = kFoldedTag;
  foldButton->setHidden(!folds);
  foldButton->addTarget(ui::TouchUpInside, [this](ui::Control& sender) { openContent(static_cast<ui::Button&>(sender)); });
  moveView->addSubview(foldButton);
  // With the button shown, the divider goes 47 points down, below the button's bottom at 5 + 27 =
  // 32; otherwise it goes 15 points down.
  const double y0 = folds ? 47 : 15;

  auto line = std::make_shared<ui::View>(ui::Rect{10, y0, w, 1});
  line->setBackgroundColor(ui::Color::rgb(200, 200, 200));
  moveView->addSubview(line);

  auto title = std::make_shared<ui::Label>(ui::Rect{10, y0 + 16, 200, 30});
  title->font = ui::Font::system(18);
  title->setText("机构/讲师介绍");
  moveView->addSubview(title);

  avatar = std::make_shared<ui::ImageView>(ui::Rect{10, title->frame().maxY() + 15, 80, 106});
  avatar->name = "avatar";
  UtilManager::showPicture(*avatar, course ? course->avatar : "", ui::Image::named("person_null"));
  avatar->layer().shadowOffset = {0, 3};
  avatar->layer().shadowColor = ui::Color::blackColor();
  avatar->layer().shadowOpacity = 1;
  moveView->addSubview(avatar);

  lecturer = std::make_shared<ui::Label>(ui::Rect{100, avatar->frame().y(), 150, 30});
  lecturer->name = "lecturer";
  lecturer->font = ui::Font::system(17);
  lecturer->setText(course ? course->lecturer : "");
  moveView->addSubview(lecturer);

  const std::string about = course ? course->lecturerIntroduction : "";
  // The text is measured at the label's own width and font, so the label fits it.
  lecturerIntroduction = std::make_shared<ui::Label>(
      ui::Rect{100, lecturer->frame().maxY() + 5, w - 100, measure(about, 16, w - 100).height});
  lecturerIntroduction->name = "lecturerIntroduction";
  lecturerIntroduction->font = ui::Font::system(16);
  lecturerIntroduction->textColor = ui::Color::grayColor();
  lecturerIntroduction->numberOfLines = 0;
  lecturerIntroduction->setText(about);
  moveView->addSubview(lecturerIntroduction);

  // The block ends 15 points below the lower of the avatar and the
  // lecturer's introduction.
  const double bottom = std::max(avatar->frame().maxY(), lecturerIntroduction->frame().maxY()) + 15;
  // bottom is in the block's own coordinates, so it serves as the block's height.
  moveView->setFrame({0, info->frame().maxY(), pageWidth, bottom});
  fitContent();
}

// The tag holds the fold state: kFoldedTag means the next tap unfolds. Each branch sets the same
// heights loadInfo uses, so folding back restores the first layout.
void CourseInfoView::openContent(ui::Button& button) {
  const double w = infoRect.width();
  ui::View::animate(0, [&] {
    if (button.tag == kFoldedTag) {
      button.setBackgroundImage(ui::Image::named("btn_group_close1"));
      button.tag = kUnfoldedTag;
      info->setFrame({10, 15, w, contentSizeOfText.height + lines() * kLineGap});
    } else {
      button.setBackgroundImage(ui::Image::named("btn_group_open1"));
      button.tag = kFoldedTag;
      info->setFrame({10, 15, w, (singleSize.height + kLineGap) * kFoldedLines});
    }
    ui::Rect block = moveView->frame();
    // Only the block's y changes, to follow the introduction's new bottom; its size stays the
    // same.
    moveView->setFrame({block.x(), info->frame().maxY(), block.width(), block.height()});
  });
  // Runs after the move, so the content size includes the block's new position.
  fitContent();
}

void CourseInfoView::fitContent() {
  const double pageHeight = bounds().height();
  // The content height is at least the page height plus 1, rounded up, so even a short page can
  // scroll and report it. Example: a 600-point page with the block ending at 400 gets 601.
  setContentSize({bounds().width(), std::ceil(std::max(moveView->frame().maxY(), pageHeight + 1))});
}

// A negative offset (pulled past the top) reports true, a positive one reports false, and exactly
// 0 reports nothing.
void CourseInfoView::scrollViewDidScroll(ui::ScrollView&) {
  const double y = contentOffset().y;
  if (y < 0 && scrollDelegate) scrollDelegate->scrollDown(true);
  if (y > 0 && scrollDelegate) scrollDelegate->scrollDown(false);
}
