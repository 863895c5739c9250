#pragma once
// Shared pieces of the download tests: a signed-in demo user on Wi-Fi (from
// the hub tests) with demo courses and their lessons in the database, the
// sample server's lesson files, and readers of the rows, the files and the
// notifications the engine posts.
//
//   class MyTest : public downloadtest::DownloadTest {};
//   TEST_F(MyTest, X) {
//     addCourse(kVideo);                          // course, enrolment, lessons
//     auto job = queue("1001_sco01", 3);           // row + job in the list
//     hub().downloadResource(job);
//     ASSERT_TRUE(waitForRow("1001_sco01", 4));
//   }

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/ScormDao.h"
#include "core/store/UnpackQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "study/download/CircularProgressView.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/HeldPool.h"
#include "tests/support/Shell.h"

namespace downloadtest {

// A demo course of the sample server and its lesson folders.
struct CourseSpec {
  int64_t id;
  const char* number;
  int32_t coursewareType;
  int32_t definition;
  std::vector<const char*> lessons;  // lesson folders, also the identifierrefs
};

inline const CourseSpec kVideo{1001, "1001", 1, 1, {"sco01", "sco02", "sco03", "sco04", "sco05"}};
inline const CourseSpec kThreeScreen{1002, "1002", 3, 0, {"sco01", "sco02", "sco03", "sco04"}};
inline const CourseSpec kDocument{1003, "1003", 2, 0, {"sco01", "sco02", "sco03"}};
inline const CourseSpec kTypeSix{1004, "1004", 6, 1, {"sco01", "sco02"}};

// Runs a statement of fixed text on the user's database.
inline bool execute(const std::string& statement) {
  bool ok = false;
  SqliteManager::sharedManager().executeUpdateWithSql(SqlStatement(statement), [&](bool done) { ok = done; });
  return ok;
}

// The course row, one enrolment and its lessons (one chapter, in order,
// resources "<folder>/index.html", lengths "0:11", "0:12"...).
inline void addCourse(const CourseSpec& c, int64_t enrolment = 0) {
  execute("insert into course (id, course_no, course_name, courseware_type, definition, logo) values (" +
          std::to_string(c.id) + ", '" + c.number + "', '课程" + c.number + "', " + std::to_string(c.coursewareType) +
          ", " + std::to_string(c.definition) + ", '')");
  execute("insert into user_course (course_id, user_course_id, status, progress, user_course_type) values (" +
          std::to_string(c.id) + ", '" + std::to_string(enrolment ? enrolment : 5000 + c.id % 1000) + "', 0, 0, 1)");
  auto chapter = std::make_shared<ImsmanifestXML>();
  chapter->ID = "ch1";
  chapter->title = "第一章";
  int n = 0;
  for (const char* folder : c.lessons) {
    auto lesson = std::make_shared<ImsmanifestXML>();
    lesson->identifierref = folder;
    lesson->title = "第" + std::to_string(++n) + "讲";
    lesson->resource = std::string(folder) + "/index.html";
    lesson->datetime = "0:" + std::to_string(10 + n);
    chapter->cellList.push_back(lesson);
  }
  ScormDao::sharedInstance().insertScorm({chapter}, std::to_string(c.id));
}

// The course of a spec as a screen holds it, and a lesson of it by folder
// (its resource "<folder>/index.html", as addCourse stores it).
inline Course courseOf(const CourseSpec& c) {
  Course course;
  course.courseID = c.id;
  course.courseNO = c.number;
  course.coursewareType = c.coursewareType;
  course.definition = c.definition;
  return course;
}
inline ImsmanifestXML lessonIn(const std::string& folder) {
  ImsmanifestXML lesson;
  lesson.identifierref = folder;
  lesson.resource = folder + "/index.html";
  return lesson;
}

// Writes a lesson package with Python's zipfile: `writes` are Python
// statements run with the archive open as `z` ("z.writestr('data.xml',
// '<data/>')"; double quotes escaped for the shell).
inline bool writePackage(const std::string& zip, const std::string& writes) {
  int status = -1;
  testsupport::runCommand("python3 -c \"import os, zipfile; z = zipfile.ZipFile('" + zip + "', 'w'); " + writes +
                              "; z.close()\"",
                          &status);
  return status == 0;
}

// The demo user signed in on the current context: folder tree, database,
// Login, on Wi-Fi.
inline void signInDemoUser() { ASSERT_TRUE(hubtest::signInDemoUser()); }

// The line of a screen's description that holds `part` (a row holds its
// status line and its button), "" when none.
inline std::string lineWith(const std::string& screen, const std::string& part) {
  const size_t at = screen.find(part);
  if (at == std::string::npos) return "";
  const size_t begin = screen.rfind('\n', at);
  const size_t end = screen.find('\n', at);
  return screen.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
}

class DownloadTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    for (const char* name : {"startDownload", "downloadFinished", "initDwonloadStatus"})
      tokens_.push_back(base::NotificationCenter::defaultCenter().observe(
          name, [this, name](const base::Notification&) { ++posted[name]; }));
  }
  void TearDown() override {
    tokens_.clear();
    HubTest::TearDown();
  }

  void addCourse(const CourseSpec& c, int64_t enrolment = 0) { downloadtest::addCourse(c, enrolment); }

  // Writes the lesson's row afresh with the status and adds the unfinished
  // rows to the engine's list, as a screen queueing it does (which ends a
  // failure of the lesson); answers the lesson's job (nullptr when the
  // status keeps it out of the list).
  std::shared_ptr<Download> queue(const std::string& key, int32_t status, float progress = 0.0f) {
    hub().forgetDownloadFailure(key);
    DownloadCourseDao::sharedInstance().insertFresh(key, status, progress);
    CommonDao::sharedInstance().selectScormAndDownloadCourse();
    return hub().downloadWithKey(key);
  }

  DownloadCourseDao::Row row(const std::string& key) {
    DownloadCourseDao::Row r;
    r.status = -1;
    DownloadCourseDao::sharedInstance().row(key, r);
    return r;
  }
  // Waits (real time, the loop running) until the lesson's row has the status.
  bool waitForRow(const std::string& key, int32_t status) {
    return app().loop().runUntil([&] { return row(key).status == status; }, 20.0);
  }
  bool waitIdle() {
    return app().loop().runUntil([&] { return hub().getAllOperationCount() == 0; }, 20.0);
  }

  std::string serverFile(const std::string& relative) {
    return server().dataDir() + "/course/" + relative;
  }
  std::string userFile(const std::string& relative) { return base::files::join(userFolder(), relative); }
  // Requests the server received for the path below "/course/".
  size_t fileRequests(const std::string& relative) {
    size_t n = 0;
    for (const auto& r : server().requests())
      if (r.path == "/tm/course/" + relative) ++n;
    return n;
  }
  // Every lesson file comes at that many bytes a second.
  void slowFiles(long bytesPerSecond) {
    sample::Control slow;
    slow.bytesPerSecond = bytesPerSecond;
    server().setControl("/course/", slow);
  }
  // A download-state button that shows the job, as a list row's would.
  std::shared_ptr<CircularProgressView> bindButton(const std::shared_ptr<Download>& job) {
    auto button = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 44, 44});
    button->ID = job->ID;
    job->cpv = button;
    return button;
  }
  // Fetches the job's package and waits until its unpack is under way in
  // the lesson's folder: with the pool held (testsupport::HeldPool) the
  // unpack has not begun, so what is done meanwhile comes while it unpacks.
  bool fetchPackageUntilUnpacking(const std::shared_ptr<Download>& job) {
    hub().downloadDataPackage(job);
    const std::string lesson = userFile("course/" + job->courseNO + "/" + job->imsmanifest->lessonFolder());
    return app().loop().runUntil([&] { return UnpackQueue::shared().busy(lesson); }, 20.0);
  }
  // The lesson fetched in the signed-in member's folder until its package
  // unpacks, and meanwhile (the unpack held back) that member signed out
  // and member 10002 signed in, who queues the same lesson: it waits, the
  // engine being busy with the unpack. `meanwhile` runs last, still before
  // the unpack. Answers the first member's job (nullptr, failing the test,
  // when it could not be brought there).
  std::shared_ptr<Download> signOutWhileUnpacking(const CourseSpec& course, const std::string& key,
                                                  const std::function<void()>& meanwhile = {}) {
    addCourse(course);
    auto job = queue(key, 1);
    const std::string firstFolder = userFolder();
    testsupport::HeldPool held(app().ctx());
    if (!job || !held.holding() || !fetchPackageUntilUnpacking(job)) {
      ADD_FAILURE() << "the package of " << key << " did not come to unpack";
      return nullptr;
    }
    hub().doLogOut();
    EXPECT_TRUE(FileManager::sharedManager().createAllDirectory("10002"));
    SqliteManager::sharedManager().createDatabase();
    EXPECT_NE(userFolder(), firstFolder);
    addCourse(course);
    EXPECT_TRUE(queue(key, 1));
    if (meanwhile) meanwhile();
    return job;
  }
  void consent(bool allowed) { base::UserDefaults::standard().setBool("isEnable3G", allowed); }
  void cellular() { net::Reachability::shared().setOverride(net::NetworkStatus::Cellular); }

  std::map<std::string, int> posted;

 private:
  std::vector<base::NotificationCenter::Token> tokens_;
};

}  // namespace downloadtest
