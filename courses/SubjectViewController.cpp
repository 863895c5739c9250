/*
 * Shows the micro-course subjects: on load it builds a course-list child below the top bars, then
 * asks the server for the subject list. The answer is used whatever its origin, replaces
 * `dataArray` and reloads the child. The server's message then goes to `sayNoList`. Choosing a
 * subject pushes the course list in list type 3 for that subject.
 */
#include "courses/SubjectViewController.h"

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

SubjectViewController::SubjectViewController() = default;

SubjectViewController::~SubjectViewController() = default;

void SubjectViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  loadMainView();
  loadJsonData();
}

void SubjectViewController::loadMainView() {
  setTitle(kTitle);
  setGoBackButton(*this, &SubjectViewController::goBack);
  auto board = ui::Storyboard::named("Main");
  courseListViewController = std::dynamic_pointer_cast<CourseListViewController>(
      board ? board->instantiate("CourseListViewController") : nullptr);
  // Falls back to a plain instance when the storyboard lacks the scene or holds another type.
  if (!courseListViewController) courseListViewController = std::make_shared<CourseListViewController>();
  courseListViewController->delegate = this;
  const ui::Rect bounds = view()->bounds();
  // Leaves 64 points for the bars: with a bounds height of 568, the list is 504 high.
  courseListViewController->view()->setFrame({0, 64, bounds.width(), bounds.height() - 64});
  view()->addSubview(courseListViewController->view());
}

void SubjectViewController::loadJsonData() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("subject!microcourse", {{"user_id", device::userID()}}), "micro_course.json", true,
      jsontype::kSubject,
      [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
        auto self = ui::lockAs<SubjectViewController>(weak);
        if (!self) return;
        // With no list in the answer, the rows are emptied rather than kept.
        self->dataArray = list ? jsonlist::all<nlohmann::json>(*list) : std::vector<nlohmann::json>{};
        self->courseListViewController->reloadViewWith(self->dataArray);
        // The server's message is handed over only after the rows are shown.
        DataManager::sayNoList(said);
      });
}

void SubjectViewController::selectSubject(int64_t subjectID) {
  auto board = ui::Storyboard::named("Main");
  auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  auto* nav = navigationController();
  // Without the storyboard scene or a navigation controller, the choice opens nothing.
  if (!list || !nav) return;
  list->type = 3;
  list->subjectID = std::to_string(subjectID);
  list->hidesBottomBarWhenPushed = true;
  nav->pushViewController(list, true);
}

void SubjectViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}
