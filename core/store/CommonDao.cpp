#include "core/store/CommonDao.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/store/DBAccress.h"
#include "core/store/DownloadCourseDao.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"

CommonDao& CommonDao::sharedInstance() { return base::AppContext::current().single<CommonDao>(); }

std::vector<std::shared_ptr<ImsmanifestXML>> CommonDao::selectScormWithCourseID(const std::string& courseID) {
  std::vector<std::shared_ptr<ImsmanifestXML>> chapters;
  for (const nlohmann::json& row :
       rows(SqlStatement("select * from scorm left join download_course on scorm.course_sco_id = "
                         "download_course.course_sco_id where course_id = ?",
                         {courseID}))) {
    auto entry = ImsmanifestXML::initWithDictionary(base::nonull(row));
    if (base::intValue(entry->type) == 1) {
      chapters.push_back(entry);
    } else if (!chapters.empty()) {
      chapters.back()->cellList.push_back(entry);
    }
  }
  return chapters;
}

std::vector<nlohmann::json> CommonDao::selectScormStudyLearnTimesNotZero() {
  // Rows of enrolments that no longer exist go only once nothing in them
  // waits for upload: an empty enrolment table (before the first load, or
  // after an empty answer) must not wipe study time that was never sent.
  update(SqlStatement(
      "delete from scorm_study where user_course_id not in (select user_course_id from user_course) "
      "and ifnull(learn_times, 0) = 0 and ifnull(session_time, 0) = 0"));
  std::vector<nlohmann::json> out;
  // One row per study row: a lesson that the manifest lists under two
  // chapters has two lesson rows, but its study goes out (and is taken off)
  // once. The study of an enrolment without an id ("-1": the server sent
  // none) is kept here but never goes out: a record would name no
  // enrolment.
  for (const nlohmann::json& row :
       rows(SqlStatement("select * from scorm_study left join scorm on scorm_study.course_sco_id = "
                         "scorm.course_sco_id where learn_times > 0 and "
                         "ifnull(scorm_study.user_course_id, '') not in ('', '-1') "
                         "group by scorm_study.id order by scorm_study.id")))
    out.push_back(base::nonull(row));
  return out;
}

void CommonDao::selectScormAndDownloadCourse() {
  auto found = rows(SqlStatement(
      "select * from scorm inner join download_course on scorm.course_sco_id = download_course.course_sco_id "
      "inner join course on scorm.course_id = course.id where status <> 4 and status <> 6 "
      "group by download_course.course_sco_id"));
  auto& list = DataManager::sharedManager().downloadCourseList;
  for (const nlohmann::json& raw : found) {
    nlohmann::json row = base::nonull(raw);
    auto entry = ImsmanifestXML::initWithDictionary(row);
    if (base::intValue(entry->type) != 2) continue;
    auto job = Download::initWithDictionary(row);
    // A download that failed in this run stays failed even when its row
    // could not say so (a full disk): it is not taken up again by itself.
    if (DataManager::sharedManager().downloadFailure(job->ID)) continue;
    if (!job->setImsmanifest(entry)) {
      // A lesson that can never be fetched (refused names, logged once
      // here) stops reading as downloading: its row ends paused, so it is
      // not loaded and refused again on every list load.
      DownloadCourseDao::sharedInstance().updateStatus(job->ID, 6, entry->progress);
      continue;
    }
    bool known = std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<Download>& d) {
      return d && d->ID == job->ID;
    });
    if (!known) list.push_back(job);
  }
}

std::vector<std::shared_ptr<Course>> CommonDao::selectAssignCourseJoinCourseWithAssignID(const std::string& assignID) {
  std::vector<std::shared_ptr<Course>> courses;
  for (const nlohmann::json& row :
       rows(SqlStatement("select * from assign_course inner join course on course_id = course.id where "
                         "assign_type = 0 and assign_id = ? order by course_no",
                         {assignID}))) {
    auto course = Course::initWithDictionary(base::nonull(row), 0);
    course->logo = modelfields::textField(row, "logo");
    courses.push_back(course);
  }
  return courses;
}

namespace {

// The statements that replace all the user's enrolments by the list.
std::vector<SqlStatement> allEnrolments(const std::vector<std::shared_ptr<Course>>& courses) {
  std::vector<SqlStatement> statements;
  statements.emplace_back("delete from user_course");
  statements.emplace_back("delete from assign_course where assign_type = 1");
  statements.emplace_back("delete from class_course");
  for (const auto& k : courses) {
    if (!k) continue;
    const int32_t t = !k->assign_name.empty() ? 0 : (!k->class_name.empty() ? 3 : 1);
    statements.push_back(CommonDao::userCourseInsert(*k, t, k->progress));
    if (t == 3)
      statements.emplace_back(
          "insert into class_course (user_course_id, course_id, class_id, class_name) VALUES (?, ?, ?, ?)",
          std::vector<SqlValue>{k->user_course_id, k->courseID, k->classID, k->class_name});
    if (t == 0)
      statements.emplace_back(
          "insert into assign_course (course_id, user_course_id, assign_id, assign_name, assign_type) VALUES (?, ?, "
          "?, ?, ?)",
          std::vector<SqlValue>{k->courseID, k->user_course_id, k->assign_id, k->assign_name, 1});
  }
  return statements;
}

}  // namespace

void CommonDao::insertUserCourseJoinAssignAndClass(const std::vector<std::shared_ptr<Course>>& courses) {
  transaction(allEnrolments(courses));
}

bool CommonDao::storeAllEnrolments(const std::vector<std::shared_ptr<Course>>& courses) {
  const std::vector<SqlStatement> statements = allEnrolments(courses);
  auto q = databaseQueue();
  bool ok = false;
  if (!q || !q->inDatabase([&](SqliteConnection& db) {
        if (!db.beginExclusive()) return;
        ok = std::all_of(statements.begin(), statements.end(),
                         [&db](const SqlStatement& statement) { return db.execute(statement); }) &&
             DBAccress::writeCourses(db, courses, 0) && db.commit();
        if (!ok) db.rollback();
      }))
    return false;
  return ok;
}

SqlStatement CommonDao::userCourseInsert(const Course& course, int32_t kind, double progress) {
  return SqlStatement(
      "insert into user_course (course_id, user_course_id, status, progress, complete_year, elective_time, "
      "user_course_type) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {course.courseID, course.user_course_id, course.status, base::strings::format("%.3f", progress),
       course.completeYear, course.electiveTime, kind});
}

std::vector<std::shared_ptr<Course>> CommonDao::selectUserCourseJoinAssignAndClassWithCourseID(
    const std::string& courseID) {
  std::vector<std::shared_ptr<Course>> courses;
  // A link is the enrolment's by its id and its course together: the
  // enrolments sent without an id all read "-1".
  for (const nlohmann::json& row : rows(SqlStatement(
           "select user_course.*, course.*, assign_id, assign_name, class_id, class_name from user_course left join "
           "assign_course on user_course.user_course_id = assign_course.user_course_id and user_course.course_id = "
           "assign_course.course_id left join class_course on user_course.user_course_id = "
           "class_course.user_course_id and user_course.course_id = class_course.course_id left join course on "
           "user_course.course_id = course.id where user_course.course_id = ? order by user_course_type",
           {courseID})))
    courses.push_back(Course::initWithDictionary(base::nonull(row), 4));
  return courses;
}
