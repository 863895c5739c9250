#include "core/store/ClazzDao.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/UserClazz.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

ClazzDao& ClazzDao::sharedInstance() { return base::AppContext::current().single<ClazzDao>(); }

bool ClazzDao::createTable(bool* full) {
  if (!update(SqlStatement("CREATE TABLE IF NOT EXISTS class_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                           "user_course_id INTEGER, class_id INTEGER, class_name VARCHAR);"),
              full))
    return false;
  bool hasCourse = false;
  query(SqlStatement("PRAGMA table_info(class_course);"), [&hasCourse](const nlohmann::json& column) {
    if (base::textOf(base::objectWithKey(column, "name")) == "course_id") hasCourse = true;
  });
  if (hasCourse) return true;
  // The link's course, added at its end where it is missing (a new table
  // too). In a database made by an older build the links of real enrolment
  // ids take their enrolment's course; those of "-1" stay without one and
  // match no enrolment until the next enrolment list replaces them.
  // One transaction: a column added without its courses filled in would
  // never be filled in later.
  return transaction({SqlStatement("ALTER TABLE class_course ADD COLUMN course_id INTEGER;"),
                      SqlStatement("update class_course set course_id = (select course_id from user_course where "
                                   "user_course.user_course_id = class_course.user_course_id) "
                                   "where user_course_id not in ('', '-1')")},
                     full);
}

void ClazzDao::insertClassCourseWithCourseID(const std::vector<std::shared_ptr<Course>>& courses,
                                             const UserClazz& clazz) {
  std::vector<SqlStatement> statements;
  appendClassCourseStatements(statements, courses, clazz);
  transaction(statements);
}

void ClazzDao::appendClassCourseStatements(std::vector<SqlStatement>& statements,
                                           const std::vector<std::shared_ptr<Course>>& courses,
                                           const UserClazz& clazz) {
  statements.emplace_back("delete from class_course where class_id = ?", std::vector<SqlValue>{clazz.classID});
  for (const auto& k : courses) {
    if (!k) continue;
    statements.emplace_back(
        "insert into class_course (user_course_id, course_id, class_id, class_name) VALUES (?, ?, ?, ?)",
        std::vector<SqlValue>{k->user_course_id, k->courseID, clazz.classID, clazz.className});
  }
}
