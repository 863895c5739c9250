/*
 * Shows one class: a five-item menu under the bars and the class's courses below it. loadData asks
 * DataManager for the course list, with one cache file per class. A fresh answer for the class
 * still shown is written to the tables by store before the rows are replaced. Selecting a course
 * pushes the course detail screen with this controller as its delegate, and refreshViewWith later
 * updates the remembered row. The unread notice badge is recounted from the notice table each time
 * the screen appears.
 */
#include "community/MyStudyClassViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "community/ChatViewController.h"
#include "community/MessageListViewController.h"
#include "community/PersonnelListViewController.h"
#include "community/PhotoViewController.h"
#include "core/model/Course.h"
#include "core/model/UserClazz.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/store/ClazzDao.h"
#include "core/store/CommonDao.h"
#include "core/store/SqliteManager.h"
#include "core/util/UtilManager.h"
#include "courses/FinishedCourseCell.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/AppContext.h"
#include "platform/base/Settings.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "study/docs/FileViewController.h"

namespace {

// The menu sits below 64 points of bars and is 50 high, so the course table starts under both, at
// 114.
constexpr double kTopBars = 64;
constexpr double kMenuHeight = 50;
// The class rules: a document at a fixed address, kept under a type of its own.
constexpr const char* kRulesPath = "/resource/rules.pdf";
// The type passed to FileViewController for the rules document.
constexpr int32_t kRulesDocumentType = 3;

}  // namespace

// The class id goes through device::fileNamePart before it names the cache file.
std::string MyStudyClassViewController::cacheName(const std::string& classID) {
  return "class_course_" + device::fileNamePart(classID) + ".json";
}

void MyStudyClassViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);

  // The class menu above the course list.
  struct Item {
    const char* name;
    const char* title;
    int64_t tag;
  };
  // Only the first three items carry tags for buttonClick; the notice and rules items are told
  // apart by name.
  const Item items[] = {{"membersButton", "班级同学", kMembersTag},
                        {"albumButton", "班级相册", kAlbumTag},
                        {"chatButton", "班级交流", kChatTag},
                        {"noticeButton", "班级通知", 0},
                        {"rulesButton", "学员须知", 0}};
  // The items share the screen width: 320 points give five items 64 wide.
  const double width = screen.width / std::size(items);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  for (size_t i = 0; i < std::size(items); ++i) {
    auto button = ui::Button::make(ui::ButtonType::System, {width * i, kTopBars, width, kMenuHeight});
    button->name = items[i].name;
    button->tag = items[i].tag;
    button->setTitle(items[i].title);
    const std::string name = items[i].name;
    // The handler holds a weak pointer and a copy of the name, so the button keeps neither the
    // screen nor the array alive.
    button->addTarget(ui::TouchUpInside, [weak, name](ui::Control& sender) {
      auto self = ui::lockAs<MyStudyClassViewController>(weak);
      if (!self) return;
      if (name == "noticeButton")
        self->messageClick();
      else if (name == "rulesButton")
        self->downloadStudentRule();
      else
        self->buttonClick(sender.tag);
    });
    root->addSubview(button);
    if (name == "noticeButton") {
      // The unread count sits on the notices item's top right corner.
      noticeLabel = std::make_shared<ui::Label>(ui::Rect{width - 17, 2, 15, 15});
      noticeLabel->name = "noticeLabel";
      noticeLabel->setBackgroundColor(ui::Color::rgb(209, 0, 45));
      noticeLabel->layer().cornerRadius = 7.5;
      noticeLabel->layer().masksToBounds = true;
      noticeLabel->setHidden(true);
      noticeLabel->font = ui::Font::system(12);
      noticeLabel->textAlignment = ui::TextAlignment::Center;
      noticeLabel->textColor = ui::Color::whiteColor();
      button->addSubview(noticeLabel);
    }
  }
  const double top = kTopBars + kMenuHeight;
  mainTableView = std::make_shared<ui::TableView>(ui::Rect{0, top, screen.width, screen.height - top});
  mainTableView->name = "mainTableView";
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
  root->addSubview(mainTableView);
}

void MyStudyClassViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &MyStudyClassViewController::goBack);
  if (userClazz) setTitle(userClazz->className);
  // The rows are emptied before loading, so the table shows none until the answer comes.
  dataArray.clear();
  loadData();
}

void MyStudyClassViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Each appearance, including the return from the notice list, recounts the unread notices.
  loadNoticeData();
}

void MyStudyClassViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// --- the class's courses --------------------------------------------------------

void MyStudyClassViewController::loadData() {
  // The class id comes from DataManager, not from userClazz; store runs only when both agree.
  const std::string classID = DataManager::sharedManager().classID.value_or("");
  // Only a class id (the server's text) goes into the request and names a
  // cache file.
  if (!modelfields::isTextID(classID)) {
    mainTableView->reloadData();
    return;
  }
  const std::string url =
      device::address("clazz!course", {{"user_id", device::userID()}, {"class_id", classID}});
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, cacheName(classID), true, jsontype::kClassCourse,
      [weak, classID](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin, const std::string& said) {
        auto self = ui::lockAs<MyStudyClassViewController>(weak);
        if (!self) return;
        // A missing list counts as no courses and empties the table.
        std::vector<std::shared_ptr<Course>> courses =
            list ? jsonlist::all<std::shared_ptr<Course>>(*list) : std::vector<std::shared_ptr<Course>>{};
        // Stored only from this class's own fresh answer.
        if (origin == DataManager::AnswerOrigin::Fresh && self->userClazz && self->userClazz->classID == classID)
          self->store(courses);
        self->dataArray = courses;
        self->mainTableView->reloadData();
        // DataManager::sayNoList receives whatever text came with the answer.
        DataManager::sayNoList(said);
      });
}

// All statements run in one transaction: the delete, the class links from ClazzDao, then one class
// enrolment per course. The delete runs even for an empty answer. insertCourse is reached only if
// the callback reported success before the transaction call returned, and an empty answer is not
// passed to it.
void MyStudyClassViewController::store(const std::vector<std::shared_ptr<Course>>& courses) {
  std::vector<SqlStatement> statements;
  // The enrolments the old links name go first, while those links stand. A
  // link names its enrolment by id and course: the enrolments without an id
  // all read "-1", and those of other classes stay.
  statements.emplace_back(
      "delete from user_course where user_course_type = ? and exists (select 1 from class_course where class_id = ? "
      "and class_course.user_course_id = user_course.user_course_id and class_course.course_id = "
      "user_course.course_id)",
      std::vector<SqlValue>{kClassEnrolment, userClazz->classID});
  ClazzDao::appendClassCourseStatements(statements, courses, *userClazz);
  for (const auto& course : courses)
    if (course)
      statements.push_back(CommonDao::userCourseInsert(*course, kClassEnrolment, std::min(course->progress, 1.0f)));
  bool stored = false;
  SqliteManager::sharedManager().beginTransactionWithSqlArray(statements, [&stored](bool ok) { stored = ok; });
  if (!stored) return;
  if (!courses.empty()) DataManager::sharedManager().insertCourse(courses, "", 0);
}

int64_t MyStudyClassViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> MyStudyClassViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& indexPath) {
  // The nib is registered on every call so the dequeue finds FinishedCourseCell; a failed cast
  // falls back to a new cell.
  table.registerNib(FinishedCourseCell::kIdentifier, FinishedCourseCell::kIdentifier);
  auto cell = std::dynamic_pointer_cast<FinishedCourseCell>(
      table.dequeueReusableCell(FinishedCourseCell::kIdentifier, indexPath));
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  if (!cell) cell = std::make_shared<FinishedCourseCell>();
  // A row beyond the list keeps the cell's old course.
  if (course && *course) cell->setCourse(*course, indexPath.row);
  cell->setBackgroundColor(indexPath.row % 2 == 0 ? ui::Color::whiteColor() : ui::Color::rgb(240, 240, 240));
  return cell;
}

double MyStudyClassViewController::rowHeight(const Course& course) {
  // A course with coursewareType 2 adds 23 points to the shared title and middle height; any other
  // type adds 43.
  return FinishedCourseViewController::titleAndMiddleHeight(course) + (course.coursewareType == 2 ? 23 : 43);
}

double MyStudyClassViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  // A missing course gives a row 0 high.
  return course && *course ? rowHeight(**course) : 0;
}

void MyStudyClassViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRow(indexPath, true);
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  auto board = ui::Storyboard::named("Main");
  auto* nav = navigationController();
  if (!course || !*course || !board || !nav) return;
  // The row is remembered for refreshViewWith, which the detail screen calls back through its
  // delegate.
  selectRow = indexPath.row;
  auto page = std::dynamic_pointer_cast<CourseDetailViewController>(board->instantiate("CourseDetailViewController"));
  if (!page) return;
  page->hidesBottomBarWhenPushed = true;
  page->courseID = std::to_string((*course)->courseID);
  page->userCourseID = (*course)->user_course_id;
  page->isSingleCourse = false;
  page->pushType = 5;
  page->delegate = this;
  nav->pushViewController(page, true);
}

void MyStudyClassViewController::refreshViewWith(int32_t number, int32_t type) {
  const auto* found = base::safeAt(dataArray, static_cast<size_t>(selectRow));
  if (!found || !*found) return;
  Course& course = **found;
  // A nonzero type re-reads the row's progress from user_course: the last matching row wins and no
  // match leaves it unchanged. Type 0 stores number as elective instead.
  if (type != 0) {
    // By the enrolment of the row's own course: enrolments the server sent
    // without an id all read "-1", one per course.
    SqliteManager::sharedManager().executeQueryWithSql(
        {"select progress from user_course where user_course_id = ? and course_id = ?",
         {course.user_course_id, course.courseID}},
        [&course](const nlohmann::json& row) {
          course.progress = static_cast<float>(base::floatValue(base::objectWithKey(row, "progress")));
        });
  } else {
    course.elective = number;
  }
  // The whole table is reloaded so the changed row redraws.
  mainTableView->reloadData();
}

// --- the class menu -------------------------------------------------------------

void MyStudyClassViewController::push(const std::shared_ptr<ui::ViewController>& screen, const std::string& titleKey) {
  // A missing screen or navigation controller pushes nothing; the title is the localized text of
  // titleKey.
  auto* nav = navigationController();
  if (!screen || !nav) return;
  screen->setTitle(ui::Bundle::main().localizedString(titleKey));
  nav->pushViewController(screen, true);
}

// Tags other than the three menu tags open nothing, and a missing class or storyboard also stops
// here.
void MyStudyClassViewController::buttonClick(int64_t tag) {
  if (!userClazz) return;
  auto board = ui::Storyboard::named("Main");
  if (!board) return;
  switch (tag) {
    case kMembersTag: {
      auto members = std::dynamic_pointer_cast<PersonnelListViewController>(
          board->instantiate(PersonnelListViewController::kSceneIdentifier));
      if (!members) return;
      members->setType(0);
      members->setUuid(userClazz->uuid);
      push(members, "SchoolmateList");
      break;
    }
    case kAlbumTag: {
      auto album = std::make_shared<PhotoViewController>();
      album->setRelationID(userClazz->uuid);
      push(album, "ClassAlbum");
      break;
    }
    case kChatTag: {
      auto chat =
          std::dynamic_pointer_cast<ChatViewController>(board->instantiate(ChatViewController::kSceneIdentifier));
      if (!chat) return;
      chat->setRelationID(userClazz->uuid);
      push(chat, "ClassChat");
      break;
    }
    default: break;
  }
}

void MyStudyClassViewController::messageClick() {
  auto board = ui::Storyboard::named("Main");
  auto list = std::dynamic_pointer_cast<MessageListViewController>(
      board ? board->instantiate(MessageListViewController::kSceneIdentifier) : nullptr);
  if (!list || !userClazz) return;
  // The list gets this screen's isShow, which decides whether it offers publishing.
  list->setIsShow(isShow);
  list->setUuid(userClazz->uuid);
  push(list, "ClassNotice");
}

void MyStudyClassViewController::loadNoticeData() {
  if (!userClazz || !noticeLabel) return;
  // Counts this class's notices whose is_read is 0. A zero count hides the badge even under
  // another screen, while a nonzero count such as 3 shows "3" only when this screen is the visible
  // one.
  int64_t unread = 0;
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select count(*) as unread from notice where is_read = 0 and uuid = ?", {userClazz->uuid}},
      [&unread](const nlohmann::json& row) { unread = base::intValue(base::objectWithKey(row, "unread")); });
  if (unread == 0) {
    noticeLabel->setHidden(true);
    return;
  }
  // Another screen on top keeps the badge as it is.
  if (!dynamic_cast<MyStudyClassViewController*>(UtilManager::sharedManager().visibleTabScreen())) return;
  noticeLabel->setText(std::to_string(unread));
  noticeLabel->setHidden(false);
}

// The rules address from settings wins, and when it is empty the base URL plus kRulesPath is used.
// Nothing is downloaded here: FileViewController gets the address and type 3.
void MyStudyClassViewController::downloadStudentRule() {
  auto* nav = navigationController();
  if (!nav) return;
  const auto& settings = base::AppContext::current().settings();
  const std::string configured = settings.get(base::Settings::kClassRulesUrl);
  auto rules = std::make_shared<FileViewController>();
  rules->setAddress(configured.empty() ? settings.baseUrl() + kRulesPath : configured);
  rules->setType(kRulesDocumentType);
  rules->setTitle("学员须知");
  nav->pushViewController(rules, true);
}
