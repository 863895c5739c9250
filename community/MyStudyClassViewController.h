#pragma once
// The class page, scene "MyStudyClassViewController": one training class of
// the member, with its courses (FinishedCourseCell rows opening the course
// page) and the class menu: members (tag 1), album (tag 2), chat (tag 3),
// the class notices (with the count of unread ones on a badge, refreshed
// each time the page comes into view) and the class rules.
//
//   page->setUserClazz(clazz);      // the opener also sets DataManager::classID
//   page->setIsShow(isTeacher);     // a class teacher may publish notices
//
// The class's courses are fetched through the list loader under a cache
// name that carries the class id, so one class never shows another's
// courses offline. Only a fresh answer of this class is stored: in one
// transaction the member's training-class enrolments that the class's old
// links name are removed, the links are replaced and one enrolment row of
// type 3 per course is written; then the catalogue rows. Without a fresh
// answer nothing is deleted.
//
// THREADS: main thread; the database work runs on its queue.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "courses/CourseDetailViewController.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

class Course;
class UserClazz;

namespace ui {
class Button;
class Label;
}  // namespace ui

class MyStudyClassViewController : public BaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public CourseDetailViewControllerDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "MyStudyClassViewController";
  static constexpr int64_t kMembersTag = 1;
  static constexpr int64_t kAlbumTag = 2;
  static constexpr int64_t kChatTag = 3;
  static constexpr int32_t kClassEnrolment = 3;

  std::shared_ptr<UserClazz> userClazz;
  bool isShow = false;
  void setUserClazz(std::shared_ptr<UserClazz> clazz) { userClazz = std::move(clazz); }
  void setIsShow(bool value) { isShow = value; }

  std::shared_ptr<ui::TableView> mainTableView;
  // The count of the class's unread notices, on the notices item.
  std::shared_ptr<ui::Label> noticeLabel;
  std::vector<std::shared_ptr<Course>> dataArray;
  int64_t selectRow = 0;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void loadData();
  // The class notices (publishing for a class teacher).
  void messageClick();
  // Shows the count of the class's unread notices on the badge while a
  // class page is the screen on top of the selected tab; hides it at 0.
  void loadNoticeData();
  // The class menu: 1 members, 2 album, 3 chat; other tags nothing.
  void buttonClick(int64_t tag);
  // The class rules document, fetched once and shown.
  void downloadStudentRule();
  void goBack();
  // The cache name of the class's course answer.
  static std::string cacheName(const std::string& classID);
  // The row height of a course of the class.
  static double rowHeight(const Course& course);

  // CourseDetailViewControllerDelegate
  void refreshViewWith(int32_t number, int32_t type) override;

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  // Stores a fresh answer of this class.
  void store(const std::vector<std::shared_ptr<Course>>& courses);
  void push(const std::shared_ptr<ui::ViewController>& screen, const std::string& titleKey);
};
