#include "core/store/DownloadCourseDao.h"

#include <nlohmann/json.hpp>

#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

namespace {

// "substr(course_sco_id, 1, n) = prefix": the course's keys, compared as text.
SqlStatement courseCondition(int64_t courseID, std::string sql) {
  const std::string prefix = std::to_string(courseID) + "_";
  sql += " substr(course_sco_id, 1, ?) = ?";
  return SqlStatement(std::move(sql), std::vector<SqlValue>{static_cast<int64_t>(prefix.size()), prefix});
}

DownloadCourseDao::Row rowOf(const nlohmann::json& raw) {
  nlohmann::json row = base::nonull(raw);
  return DownloadCourseDao::Row{base::textOf(base::objectWithKey(row, "course_sco_id")),
                                static_cast<int32_t>(base::intValue(base::objectWithKey(row, "status"))),
                                static_cast<float>(base::floatValue(base::objectWithKey(row, "progress")))};
}

}  // namespace

DownloadCourseDao& DownloadCourseDao::sharedInstance() {
  return base::AppContext::current().single<DownloadCourseDao>();
}

bool DownloadCourseDao::updateStatus(const std::string& key, int32_t status, float progress) {
  return update(SqlStatement("update download_course set status = ?, progress = ? where course_sco_id = ?",
                             std::vector<SqlValue>{status, progress, key}));
}

bool DownloadCourseDao::insertFresh(const std::string& key, int32_t status, float progress) {
  return transaction({
      SqlStatement("delete from download_course where course_sco_id = ?", {key}),
      SqlStatement("insert into download_course (course_sco_id, status, progress, create_time) values (?, 0, 0, ?)",
                   {key, UtilManager::getDateTime(0)}),
      SqlStatement("update download_course set status = ?, progress = ? where course_sco_id = ?",
                   std::vector<SqlValue>{status, progress, key}),
  });
}

bool DownloadCourseDao::deleteLesson(const std::string& key) {
  return update(SqlStatement("delete from download_course where course_sco_id = ?", {key}));
}

bool DownloadCourseDao::deleteCourse(int64_t courseID) {
  return update(courseCondition(courseID, "delete from download_course where"));
}

int64_t DownloadCourseDao::countOfCourse(int64_t courseID, int32_t equal, int32_t notEqual) {
  SqlStatement s = courseCondition(courseID, "select count(course_sco_id) from download_course where");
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
  query(SqlStatement("select course_sco_id, status, progress from download_course where course_sco_id = ?", {key}),
        [&](const nlohmann::json& r) {
          out = rowOf(r);
          found = true;
        });
  return found;
}

std::vector<DownloadCourseDao::Row> DownloadCourseDao::rowsWithStatus(const std::vector<int32_t>& statuses) {
  std::vector<Row> out;
  if (statuses.empty()) return out;
  std::string sql = "select course_sco_id, status, progress from download_course where status in (";
  std::vector<SqlValue> values;
  for (size_t i = 0; i < statuses.size(); ++i) {
    sql += i ? ", ?" : "?";
    values.emplace_back(statuses[i]);
  }
  sql += ") order by id";
  query(SqlStatement(sql, values), [&](const nlohmann::json& r) { out.push_back(rowOf(r)); });
  return out;
}
