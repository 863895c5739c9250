/*
 * Reads and writes rows of table download_course through BaseDao's update, transaction, query and
 * rows helpers. Each method builds one SqlStatement with "?" placeholders and bound values, so
 * keys and statuses never enter the SQL text. courseLessons supplies the per-course condition.
 * countOfCourse and selectDownloadLessons add more "and" clauses after it, so that condition must
 * end the statement text it returns. rowOf turns one result row into a Row by column name.
 */
#include "core/store/DownloadCourseDao.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/ModelFields.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

namespace {

// Fields are read by name, so a select only needs to name these four columns, in any order.
DownloadCourseDao::Row rowOf(const nlohmann::json& raw) {
  nlohmann::json row = base::nonull(raw);
  return DownloadCourseDao::Row{base::textOf(base::objectWithKey(row, "course_sco_id")),
                                static_cast<int32_t>(base::intValue(base::objectWithKey(row, "status"))),
                                static_cast<float>(base::floatValue(base::objectWithKey(row, "progress"))),
                                base::textOf(base::objectWithKey(row, "reason"))};
}

}  // namespace

DownloadCourseDao& DownloadCourseDao::sharedInstance() {
  // One instance per application context.
  return base::AppContext::current().single<DownloadCourseDao>();
}

bool DownloadCourseDao::updateStatus(const std::string& key, int32_t status, float progress,
                                     const std::string& reason) {
  return update(
      SqlStatement("update download_course set status = ?, progress = ?, reason = ? where course_sco_id = ?",
                   std::vector<SqlValue>{status, progress, reason, key}));
}

bool DownloadCourseDao::insertFresh(const std::string& key, int32_t status, float progress, bool* full) {
  // Runs as one transaction. The delete comes first, so the insert leaves exactly one row with a
  // fresh id. The insert writes status 0 and progress 0, and the update then sets the caller's
  // values. A failure at any step undoes all three.
  return transaction(
      {
          SqlStatement("delete from download_course where course_sco_id = ?", {key}),
          SqlStatement("insert into download_course (course_sco_id, status, progress, create_time) values (?, 0, 0, ?)",
                       {key, UtilManager::getDateTime(0)}),
          SqlStatement("update download_course set status = ?, progress = ? where course_sco_id = ?",
                       std::vector<SqlValue>{status, progress, key}),
      },
      full);
}

bool DownloadCourseDao::deleteLesson(const std::string& key) {
  return update(SqlStatement("delete from download_course where course_sco_id = ?", {key}));
}

bool DownloadCourseDao::deleteCourse(int64_t courseID) {
  // The per-course prefix is joined to this statement, so every row of the course is deleted.
  return update(courseLessons(courseID, "delete from download_course where"));
}

int64_t DownloadCourseDao::countOfCourse(int64_t courseID, int32_t equal, int32_t notEqual) {
  SqlStatement s = courseLessons(courseID, "select count(course_sco_id) from download_course where");
  // kAny (-1) adds no clause. For example, countOfCourse(12, kAny, 6) only adds " and status <> ?"
  // bound to 6.
  if (equal != kAny) {
    s.sql += " and status = ?";
    s.values.emplace_back(equal);
  }
  if (notEqual != kAny) {
    s.sql += " and status <> ?";
    s.values.emplace_back(notEqual);
  }
  int64_t count = 0;
  query(s, [&](const nlohmann::json& row) {
    // A count query yields one row with one column. If the query fails, count stays 0.
    if (row.is_object() && !row.empty()) count = base::intValue(row.begin().value());
  });
  return count;
}

int64_t DownloadCourseDao::countWithStatus(int32_t equal, bool negate) {
  int64_t count = 0;
  query(SqlStatement(negate ? "select count(course_sco_id) from download_course where status <> ?"
                            : "select count(course_sco_id) from download_course where status = ?",
                     std::vector<SqlValue>{equal}),
        [&](const nlohmann::json& row) {
          if (row.is_object() && !row.empty()) count = base::intValue(row.begin().value());
        });
  return count;
}

bool DownloadCourseDao::row(const std::string& key, Row& out) {
  bool found = false;
  // Each matching row overwrites `out`, so the last one wins. With no match, `out` keeps what the
  // caller passed.
  query(SqlStatement("select course_sco_id, status, progress, reason from download_course where course_sco_id = ?", {key}),
        [&](const nlohmann::json& r) {
          out = rowOf(r);
          found = true;
        });
  return found;
}

std::vector<DownloadCourseDao::Row> DownloadCourseDao::rowsWithStatus(const std::vector<int32_t>& statuses) {
  std::vector<Row> out;
  // An empty list would produce "in ()", which SQLite rejects, so it answers early.
  if (statuses.empty()) return out;
  std::string sql = "select course_sco_id, status, progress, reason from download_course where status in (";
  std::vector<SqlValue> values;
  for (size_t i = 0; i < statuses.size(); ++i) {
    // For statuses {2, 6}, the text ends "in (?, ?)" and the values are 2 and 6.
    sql += i ? ", ?" : "?";
    values.emplace_back(statuses[i]);
  }
  sql += ") order by id";
  query(SqlStatement(sql, values), [&](const nlohmann::json& r) { out.push_back(rowOf(r)); });
  return out;
}

std::vector<std::shared_ptr<Course>> DownloadCourseDao::selectDownloadCourses(bool finished, bool* read) {
  std::vector<std::shared_ptr<Course>> courses;
  // user_course limits the result to enrolled courses. "group by course.id" collapses a course's
  // many lessons into one row, and max(download_course.id) orders courses by their newest queued
  // lesson.
  const std::string sql = std::string(
      "select course.id, course_name, course_introduction, logo, course_type, courseware_type, lecturer, "
      "lecturer_avatar, lecturer_introduction, elective_count, comment_score, comment_count, period, credit, is_test, "
      "course.create_time, deleted, course_no, definition from course inner join user_course on "
      "user_course.course_id = course.id inner join scorm on scorm.course_id = course.id inner join download_course "
      "on download_course.course_sco_id = scorm.course_sco_id where download_course.status ") +
      (finished ? "=" : "<>") + " 4 group by course.id order by max(download_course.id) desc";
  const bool ok = query(SqlStatement(sql), [&courses](const nlohmann::json& raw) {
    nlohmann::json row = base::nonull(raw);
    auto course = Course::initWithDictionary(row, 3);
    // The logo is set from the row after initWithDictionary, so this value wins over whatever that
    // call stored.
    course->logo = modelfields::textField(row, "logo");
    courses.push_back(course);
  });
  // Reflects whether the query succeeded, so an empty result with `read` true means no matching
  // courses.
  if (read) *read = ok;
  return courses;
}

std::vector<std::shared_ptr<ImsmanifestXML>> DownloadCourseDao::selectDownloadLessons(int64_t courseID,
                                                                                     bool finished) {
  // The key column is given with its table name, because scorm, joined here, also has a
  // course_sco_id column.
  SqlStatement s = courseLessons(
      courseID,
      "select download_course.*, scorm.*, course.* from download_course inner join scorm on "
      "download_course.course_sco_id = scorm.course_sco_id inner join course on scorm.course_id = course.id where",
      "download_course.course_sco_id");
  s.sql += finished ? " and download_course.status = 4" : " and download_course.status <> 4";
  // "group by sco_id" keeps one row per lesson, and scorm.id gives the manifest's order.
  s.sql += " group by sco_id order by scorm.id asc";
  std::vector<std::shared_ptr<ImsmanifestXML>> lessons;
  for (const nlohmann::json& raw : rows(s)) lessons.push_back(ImsmanifestXML::initWithDictionary(base::nonull(raw)));
  return lessons;
}
