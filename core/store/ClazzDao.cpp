#include "core/store/ClazzDao.h"

#include "core/model/Course.h"
#include "core/model/UserClazz.h"
#include "platform/base/AppContext.h"

ClazzDao& ClazzDao::sharedInstance() { return base::AppContext::current().single<ClazzDao>(); }

bool ClazzDao::createTable(bool* full) {
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS class_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
      "user_course_id INTEGER, class_id INTEGER, class_name VARCHAR);"), full);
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
    statements.emplace_back("insert into class_course (user_course_id, class_id, class_name) VALUES (?, ?, ?)",
                            std::vector<SqlValue>{k->user_course_id, clazz.classID, clazz.className});
  }
}
