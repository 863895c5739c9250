// The download list opening a downloaded lesson in the player of its
// courseware type, or a listed course's page, under the enrolment the user
// picks when the course has several.
#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "courses/CourseDetailViewController.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "study/download/DownloadPopListView.h"
#include "study/download/DownloadViewController.h"
#include "study/player/LessonScreens.h"
#include "study/player/SinglePlayerViewController.h"

namespace {
// Wait between closing the enrolment popover and acting on the pick, in seconds.
constexpr double kPickDelay = 0.2;
}  // namespace

// Opens the lesson at the tapped row, so the pick leads to the player rather than the course page.
void DownloadViewController::pushNextView() {
  isHeader = false;
  selectCourseWith(indexPath.section);
}

// A section title opens the course page under the picked enrolment. It does nothing while rows are
// being marked.
void DownloadViewController::titleButtonClickAction(int64_t section) {
  if (isEdit) return;
  isHeader = true;
  selectCourseWith(section);
}

// Looks up the user's enrolments in the course shown in this section. With exactly one, it goes on
// at once. The enrolment row gets the section's lesson list so pushSingleCourse can index it by
// the tapped row. With several, the list goes into the popover, and the pick comes back through
// groupClick.
void DownloadViewController::selectCourseWith(int64_t section) {
  if (section < 0 || section >= static_cast<int64_t>(courseArray.size())) return;
  const auto& listed = courseArray[section];
  listArray = CommonDao::sharedInstance().selectUserCourseJoinAssignAndClassWithCourseID(std::to_string(listed->courseID));
  if (listArray.empty()) return;  // no enrolment left: nothing to book the study to
  if (listArray.size() < 2) {
    auto entry = listArray.front();
    entry->imsList = listed->imsList;
    if (isHeader) pushCourseDetailView(entry);
    else pushSingleCourse(entry);
    return;
  }
  const ui::Size screen = ui::Screen::main().size();
  downloadPopListView->reloadData(listArray);
  auto* host = navigationController() ? navigationController()->view().get() : view().get();
  // The popover is centred across the screen and centred down the height less 64. Its point is
  // raised by half the list's height. For example, a 375×667 screen and a 200-high list give the
  // point (187.5, 201.5).
  popover->showAtPoint({screen.width / 2, (screen.height - 64) / 2 - downloadPopListView->bounds().height() / 2},
                       ui::PopoverArrowDirection::Up, downloadPopListView, host);
}

// The popover is dismissed first, and the pick is handled 0.2 s later. The weak reference makes a
// screen that closed in the meantime do nothing. The row is checked again because listArray may
// have been reloaded.
void DownloadViewController::groupClick(int64_t row) {
  popover->dismiss();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  dispatch::after(kPickDelay, [weak, row] {
    auto self = ui::lockAs<DownloadViewController>(weak);
    if (!self || row < 0 || row >= static_cast<int64_t>(self->listArray.size())) return;
    auto entry = self->listArray[row];
    if (self->isHeader) {
      self->pushCourseDetailView(entry);
      return;
    }
    // Uses the section of the row tapped earlier. The course-page branch above skips this because
    // that page does not take the lesson list.
    const int64_t section = self->indexPath.section;
    if (section >= 0 && section < static_cast<int64_t>(self->courseArray.size()))
      entry->imsList = self->courseArray[section]->imsList;
    self->pushSingleCourse(entry);
  });
}

// The lesson is the tapped row of this enrolment's list. Only courseware types 1, 2 and 3 open
// anything, and other types return without a message.
void DownloadViewController::pushSingleCourse(const std::shared_ptr<Course>& entry) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(entry->imsList.size())) return;
  auto lesson = entry->imsList[indexPath.row];
  // The current course and media key are set before the type and file checks, so they change even
  // when nothing opens.
  auto& hub = DataManager::sharedManager();
  hub.currentCourse = entry;
  hub.mediaID = ImsmanifestXML::lessonKey(entry->courseID, lesson->identifierref);
  auto& overlay = ShowManager::sharedManager();
  const int32_t type = entry->coursewareType;
  if (type != 1 && type != 2 && type != 3) return;
  // Audio and PDF lessons are stored as "1.mp3" and "1.pdf". Type 1 uses the lesson's own file
  // name.
  const std::string file = type == 3 ? "1.mp3" : type == 2 ? "1.pdf" : lesson->filename();
  const std::string folder = lesson->lessonFolder();
  std::string path;
  if (base::files::isSafeComponent(entry->courseNO) && base::files::isSafeComponent(folder) &&
      base::files::isSafeComponent(file))
    path = base::files::join(FileManager::sharedManager().QoDownloadPath(),
                             "course/" + entry->courseNO + "/" + folder + "/" + file);
  if (path.empty() || !FileManager::sharedManager().fileExists(path)) {
    overlay.showInfo(kNoFileText);
    return;
  }
  auto* nav = navigationController();
  auto board = ui::Storyboard::named("Main");
  if (!nav || !board) return;
  // Type 1 books the study before the player is presented. The player is given the enrolment and
  // the lesson.
  if (type == 1) {
    auto player = std::dynamic_pointer_cast<SinglePlayerViewController>(
        board->hasScene(SinglePlayerViewController::kSceneIdentifier)
            ? board->instantiate(SinglePlayerViewController::kSceneIdentifier)
            : nullptr);
    if (!player) return;
    doRecordStudy(*entry, *lesson);
    player->course = entry;
    player->ims = lesson;
    nav->presentViewController(player, true);
    return;
  }
  // Types 2 and 3 share the scene lookup. A scene that is missing or of the wrong kind shows
  // kNotOpenText.
  const char* scene = type == 3 ? lessonscreens::kThreeScreenScene : lessonscreens::kPdfScene;
  auto screen = board->hasScene(scene) ? board->instantiate(scene) : nullptr;
  if (type == 2) {
    auto* pdf = dynamic_cast<PdfLesson*>(screen.get());
    if (!pdf) {
      overlay.showInfo(lessonscreens::kNotOpenText);
      return;
    }
    pdf->setFilepath(path);
    nav->presentViewController(screen, true);
    return;
  }
  if (!dynamic_cast<ThreeScreenLesson*>(screen.get())) {
    overlay.showInfo(lessonscreens::kNotOpenText);
    return;
  }
  // The three-screen lesson is set up only after its presentation completes. It gets the course
  // ID, the lesson, and the position stored for this lesson and enrolment. The study is booked
  // only if this screen still exists.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  nav->presentViewController(screen, true, [weak, screen, entry, lesson] {
    auto* three = dynamic_cast<ThreeScreenLesson*>(screen.get());
    auto self = ui::lockAs<DownloadViewController>(weak);
    if (!three || !self) return;
    three->setCourseID(std::to_string(entry->courseID));
    three->loadCourseWithCourse(lesson, true);
    three->seekTimeTo(StudyDao::sharedInstance().selectScormWithScoID(
        ImsmanifestXML::lessonKey(entry->courseID, lesson->identifierref), entry->user_course_id));
    self->doRecordStudy(*entry, *lesson);
  });
}

// Pushes the course page with push type 6 for this course and enrolment, marked as not a single
// course. It does nothing without the storyboard scene or a navigation controller.
void DownloadViewController::pushCourseDetailView(const std::shared_ptr<Course>& entry) {
  auto board = ui::Storyboard::named("Main");
  auto page = std::dynamic_pointer_cast<CourseDetailViewController>(
      board && board->hasScene("CourseDetailViewController") ? board->instantiate("CourseDetailViewController")
                                                              : nullptr);
  if (!page || !navigationController()) return;
  page->pushType = 6;
  page->courseID = std::to_string(entry->courseID);
  page->userCourseID = entry->user_course_id;
  page->isSingleCourse = false;
  navigationController()->pushViewController(page, true);
}

void DownloadViewController::doRecordStudy(const Course& entry, const ImsmanifestXML& lesson) {
  // Kept here, but never sent: a record names its enrolment (CommonDao).
  if (!Course::isEnrolmentID(entry.user_course_id))
    ShowManager::sharedManager().showInfo(Course::kNoEnrolmentIDRecordText);
  // Reads the lesson's learn_times for this enrolment, or 0 when there is no row, and writes that
  // count back through updateScormStudyWithTimes.
  const std::string key = ImsmanifestXML::lessonKey(entry.courseID, lesson.identifierref);
  auto row = StudyDao::sharedInstance().selectScormWithScoID(key, entry.user_course_id);
  const auto times = static_cast<int32_t>(row ? base::intValue(base::objectWithKey(*row, "learn_times")) : 0);
  StudyDao::sharedInstance().updateScormStudyWithTimes(times, key, entry.user_course_id);
}
