/*
 * Keeps the "assign_course" table through BaseDao's single units and transactions. The table is
 * made first. Each type's rows are then rewritten wholesale, an elected course's type-0 row is
 * patched in place, and the distinct assignments are read back with nulls as empty texts.
 */
#include "core/store/AssignDao.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

AssignDao& AssignDao::sharedInstance() { return base::AppContext::current().single<AssignDao>(); }

bool AssignDao::createTable(bool* full) {
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS assign_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, "
      "user_course_id VARCHAR, assign_id VARCHAR, assign_name VARCHAR, assign_type VARCHAR);"), full);
}

void AssignDao::insertAssignCourse(const std::vector<std::shared_ptr<Course>>& courses, int32_t type) {
  std::vector<SqlStatement> statements;
  // The delete runs first in the same transaction, so an empty list clears the type. Null entries
  // are skipped, so three courses with one null give one delete and two inserts.
  statements.emplace_back("delete from assign_course where assign_type = ?", std::vector<SqlValue>{type});
  for (const auto& k : courses) {
    if (!k) continue;
    statements.emplace_back(
        "insert into assign_course (course_id, user_course_id, assign_id, assign_name, assign_type) "
        "VALUES (?, ?, ?, ?, ?)",
        std::vector<SqlValue>{k->courseID, k->user_course_id, k->assign_id, k->assign_name, type});
  }
  transaction(statements);
}

void AssignDao::updateAssignCourse(const Course& course) {
  // The row is found by assignment, course and type 0 together; when no row matches, the statement
  // changes nothing.
  update(SqlStatement(
      "update assign_course set user_course_id = ? where assign_id = ? and course_id = ? and assign_type = 0",
      {course.user_course_id, course.assign_id, course.courseID}));
}

std::vector<nlohmann::json> AssignDao::selectAssignCourseName(bool* read) {
  std::vector<nlohmann::json> out;
  const bool ok = query(SqlStatement("select distinct assign_name, assign_id from assign_course where assign_type = 0"),
                        [&out](const nlohmann::json& row) { out.push_back(base::nonull(row)); });
  if (read) *read = ok;
  return out;
}
