/*
 * Builds the course header. loadView lays out a name, an elective count, five stars and a comment
 * count, and viewDidLoad adds four tabs and a sliding underline along the view's bottom edge. A
 * tab tap moves the underline and tells the delegate the tab's index. loadInfo selects the second
 * tab without telling the delegate, then fills the labels and stars from a course.
 */
#include "courses/HeaderViewController.h"

#include <string>

#include "core/model/Course.h"
#include "courses/CourseTheme.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Touch.h"

namespace {

// The tab titles, by the keys of the localized texts.
const char* const kTabKeys[] = {"CourseInfo", "Contents", "Evaluate", "Note"};

}  // namespace

void HeaderViewController::loadView() {
  // The nib's layout: the player's area on top, then the course data and
  // the stars, then the tabs along the bottom.
  const double w = ui::Screen::main().size().width;
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, w, kHeight});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  courseName = std::make_shared<ui::Label>(ui::Rect{10, 186, w - 20, 22});
  courseName->name = "courseName";
  courseName->font = ui::Font::boldSystem(17);
  root->addSubview(courseName);
  peopleNumber = std::make_shared<ui::Label>(ui::Rect{10, 214, 110, 20});
  peopleNumber->name = "peopleNumber";
  peopleNumber->font = ui::Font::system(14);
  peopleNumber->textColor = ui::Color::grayColor();
  root->addSubview(peopleNumber);
  // Stars are tagged from kFirstStarTag and kept in order in stars, which showInfo indexes from 0
  // to 4.
  for (int i = 0; i < 5; ++i) {
    auto star = std::make_shared<ui::ImageView>(ui::Rect{125.0 + 18 * i, 216, 16, 16});
    star->tag = kFirstStarTag + i;
    star->setImage(ui::Image::named("large_star_full"));
    root->addSubview(star);
    stars.push_back(star);
  }
  commentCount = std::make_shared<ui::Label>(ui::Rect{218, 214, 80, 20});
  commentCount->name = "commentCount";
  commentCount->font = ui::Font::system(14);
  commentCount->textColor = ui::Color::grayColor();
  root->addSubview(commentCount);
}

void HeaderViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  width = static_cast<int32_t>(kTabWidth);
  const double height = view()->bounds().height();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  for (int i = 0; i < 4; ++i) {
    // Tabs sit 42 points above the bottom, with the 2-point underline below them. The first tab
    // starts colored to match the underline's starting place at index 0.
    auto tab = ui::Button::make(ui::ButtonType::System, {kTabWidth * i, height - 42, kTabWidth, 40});
    tab->setTitle(ui::Bundle::main().localizedString(kTabKeys[i]));
    tab->setTitleColor(ui::Color::grayColor());
    tab->titleLabel().font = ui::Font::system(18);
    tab->tag = kFirstTabTag + i;
    // The handler holds the controller weakly and does nothing once it is gone.
    tab->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      if (auto self = ui::lockAs<HeaderViewController>(weak)) self->buttonClick(static_cast<ui::Button&>(sender));
    });
    view()->addSubview(tab);
  }
  if (auto* first = view()->viewWithTagAs<ui::Button>(kFirstTabTag)) first->setTitleColor(courses::kThemeColor);
  lineView = std::make_shared<ui::View>(ui::Rect{1, height - 2, kTabWidth, 2});
  lineView->name = "lineView";
  lineView->setBackgroundColor(courses::kThemeColor);
  view()->addSubview(lineView);
}

void HeaderViewController::buttonClick(ui::Button& sender) {
  // The index is the tag minus kFirstTabTag, so 0 to 3.
  const auto index = static_cast<int32_t>(sender.tag - kFirstTabTag);
  moveLineView(index);
  if (delegate) delegate->scrollMove(index);
}

void HeaderViewController::moveLineView(int32_t index) {
  // Every button directly under the root view is greyed, then only the chosen tab is colored. The
  // underline's x becomes 1 + kTabWidth × index.
  for (const auto& sub : view()->subviews())
    if (auto* button = dynamic_cast<ui::Button*>(sub.get())) button->setTitleColor(ui::Color::grayColor());
  if (auto* tab = view()->viewWithTagAs<ui::Button>(kFirstTabTag + index)) tab->setTitleColor(courses::kThemeColor);
  const double height = view()->bounds().height();
  auto line = lineView;
  ui::View::animate(kMarkerDuration, [line, index, height] {
    line->setFrame({1 + kTabWidth * index, height - 2, kTabWidth, 2});
  });
}

void HeaderViewController::loadInfo(const std::shared_ptr<Course>& course) {
  // Always resets the tabs to index 1 without calling the delegate; a null course leaves the
  // labels and stars as they were.
  moveLineView(1);
  if (course) showInfo(*course);
}

void HeaderViewController::showInfo(const Course& course) {
  courseName->setText(course.courseName);
  peopleNumber->setText(std::to_string(course.elective) + "人选课");
  commentCount->setText("(" + std::to_string(course.commentCount) + ")");
  // Star i is full while i <= score; a score below 0 empties all five.
  for (int i = 1; i <= 5; ++i)
    stars[i - 1]->setImage(ui::Image::named(i <= course.score ? "large_star_full" : "large_star_empty"));
}

bool HeaderViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
  auto touched = touch.view.lock();
  // Refuses touches that land directly on a button or a slider, so the gesture does not take taps
  // or drags meant for those controls.
  return !(dynamic_cast<ui::Button*>(touched.get()) || dynamic_cast<ui::Slider*>(touched.get()));
}
