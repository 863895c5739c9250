#pragma once
// Shared pieces of the course screen tests: the signed-in client on the tab
// container of the course part, and the course page opened as its openers
// open it (pushed on the selected tab's navigation stack with the opener's
// settings), waiting for its course record and its manifest.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/store/SqliteManager.h"
#include "courses/CourseTheme.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/Value.h"
#include "courses/CourseDetailViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "tests/shell/ShellTestSupport.h"

namespace coursetest {

// The options of an app whose sample server serves a copy of the demo data,
// made in `folder`, its catalogue as `change` leaves it.
inline testsupport::TestApp::Options changedDemoData(const testsupport::TempDir& folder,
                                                    const std::function<void(nlohmann::json& catalogue)>& change) {
  std::filesystem::copy(sample::Server().dataDir(), folder.path(), std::filesystem::copy_options::recursive);
  const std::string file = folder.path() + "/catalogue.json";
  nlohmann::json catalogue = nlohmann::json::parse(base::files::readFile(file).value_or("{}"));
  change(catalogue);
  EXPECT_TRUE(base::files::writeFileAtomically(file, catalogue.dump()));
  testsupport::TestApp::Options options;
  options.serverData = folder.path();
  return options;
}

// An opener that remembers what the page told it.
class Opener : public CourseDetailViewControllerDelegate {
 public:
  void refreshViewWith(int32_t number, int32_t type) override { told.push_back({number, type}); }
  std::vector<std::pair<int32_t, int32_t>> told;
};

class CoursesTest : public shelltest::ShellTest {
 private:
  std::map<std::string, size_t> seen_;

 protected:
  // Signs in (as `name`) and opens the course part's tab container.
  void openCoursePart(const std::string& name = shelltest::kName) {
    signIn(name);
    auto* launcher = rootStackTop<MainViewController>();
    ASSERT_NE(launcher, nullptr);
    launcher->popover->dismiss();
    ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
    ui().settle();
    waitForNetwork();
    ui().settle();
  }
  // Lets what the screens asked for answer and the screens settle.
  void settle() {
    ui().settle();
    waitForNetwork();
    ui().settle();
  }
  ui::NavigationController* tabStack() {
    auto tabs = DataManager::sharedManager().tabBarController.lock();
    return tabs ? dynamic_cast<ui::NavigationController*>(tabs->selectedViewController()) : nullptr;
  }
  // Pushes the course page as an opener does, and lets the push settle
  // without waiting for the page's requests.
  std::shared_ptr<CourseDetailViewController> pushPage(const std::string& courseID, int32_t pushType,
                                                       bool isSingleCourse = true, const std::string& userCourseID = "",
                                                       Opener* delegate = nullptr) {
    auto* stack = tabStack();
    EXPECT_NE(stack, nullptr);
    if (!stack) return nullptr;
    auto page = std::dynamic_pointer_cast<CourseDetailViewController>(
        ui::Storyboard::named("Main")->instantiate("CourseDetailViewController"));
    page->courseID = courseID;
    page->pushType = pushType;
    page->isSingleCourse = isSingleCourse;
    page->userCourseID = userCourseID;
    if (delegate) page->delegate = delegate;
    page->hidesBottomBarWhenPushed = true;
    stack->pushViewController(page, true);
    ui().settle();
    return page;
  }
  // Pushes the course page and waits until it has read its manifest (or
  // found it cannot).
  CourseDetailViewController* openPage(const std::string& courseID, int32_t pushType, bool isSingleCourse = true,
                                       const std::string& userCourseID = "", Opener* delegate = nullptr) {
    auto page = pushPage(courseID, pushType, isSingleCourse, userCourseID, delegate);
    if (!page) return nullptr;
    settlePage(*page);
    return page.get();
  }
  // Lets the page's requests (course record, manifest, comments, note) answer.
  void settlePage(CourseDetailViewController& page) {
    ui().settle();
    EXPECT_TRUE(waitFor([&] { return page.headerViewController != nullptr; }));
    waitForNetwork();
    ui().settle();
  }
  // Waits for the lessons of a course whose manifest the server has.
  bool lessonsIn(CourseDetailViewController& page) {
    return waitFor([&] { return !page.scormArray.empty(); });
  }
  // The member's electives list (list type 9), opened and settled.
  std::shared_ptr<FinishedCourseViewController> openElectives() {
    auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
        ui::Storyboard::named("Main")->instantiate("FinishedCourseViewController"));
    list->type = 9;
    list->hidesBottomBarWhenPushed = true;
    tabStack()->pushViewController(list, false);
    settle();
    return list;
  }
  // Runs a statement on the user's database.
  void sql(const SqlStatement& statement) {
    bool ok = false;
    SqliteManager::sharedManager().executeUpdateWithSql(statement, [&](bool done) { ok = done; });
    EXPECT_TRUE(ok) << statement.sql;
  }
  std::vector<nlohmann::json> rows(const SqlStatement& statement) {
    std::vector<nlohmann::json> out;
    SqliteManager::sharedManager().executeQueryWithSql(statement,
                                                       [&](const nlohmann::json& row) { out.push_back(row); });
    return out;
  }
  // The course's local row, as a list or the home page leaves it.
  void storeCourse(const std::string& courseID) {
    bool done = false;
    hub().parseJsonData(app().baseUrl() + "/device/course.do?course_id=" + courseID, "course.json", false,
                        jsontype::kCourse, [&](const std::optional<JsonList>& list) {
                          if (list) hub().insertCourse(jsonlist::all<std::shared_ptr<Course>>(*list), "0", 0);
                          done = true;
                        });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }
  // A local enrolment of the signed-in user.
  void enrol(const std::string& courseID, const std::string& userCourseID, int type, double progress = 0) {
    sql({"insert into user_course (course_id, user_course_id, status, progress, complete_year, elective_time, "
         "user_course_type) values (?, ?, 0, ?, '', '', ?)",
         {courseID, userCourseID, progress, std::to_string(type)}});
  }
  // After an action's POST: waits for the server to have it, lets the
  // answer arrive and the 0.2 s of the request layer pass; true once the
  // overlay reads `text`.
  bool answered(const std::string& action, const std::string& text) {
    const size_t before = seen_[action];
    if (!waitFor([&] { return server().requestsFor(action).size() > before; })) return false;
    seen_[action] = server().requestsFor(action).size();
    waitForNetwork();
    loop().runFor(0.2);
    return waitFor([&] { return overlayText() == text; });
  }
  // After an action whose answer was lost: lets its failure (0.2 s later)
  // read back what the server holds, look after look; true once `text`
  // has shown since.
  bool toldAfterReadingBack(const std::string& text) {
    const uint64_t mark = shownMark();
    letReadBackLook();
    return timesShown(mark, text) > 0;
  }
  // How many requests of the course content reached the server for the path.
  size_t contentRequests(const std::string& path) {
    size_t n = 0;
    for (const auto& r : server().requests())
      if (r.path.find("/course/" + path) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace coursetest
