#pragma once
// The enrolments that belong to a training class, with the class's id and
// name (table "class_course"). A link names its enrolment by the enrolment
// id and the course together: every enrolment the server sent without an
// id reads "-1", so the id alone would name them all.
//
// THREADS: any thread; each operation is one transaction on the database queue.

#include <memory>
#include <vector>

#include "core/store/BaseDao.h"

class Course;
class UserClazz;

class ClazzDao : public BaseDao {
 public:
  static ClazzDao& sharedInstance();

  // True when the table stands; on a failure `full` says whether the disk
  // was full.
  bool createTable(bool* full = nullptr);

  // The statements that replace the class's rows (for a caller's own
  // transaction).
  static void appendClassCourseStatements(std::vector<SqlStatement>& statements,
                                          const std::vector<std::shared_ptr<Course>>& courses,
                                          const UserClazz& clazz);
  // Replaces the class's rows with one row per enrolment of `courses`, in one
  // transaction rolled back at the first failing statement.
  void insertClassCourseWithCourseID(const std::vector<std::shared_ptr<Course>>& courses, const UserClazz& clazz);
};
