#pragma once
// Assignments (named lists of compulsory courses) and the enrolments that
// came from one (table "assign_course"). "assign_type" 0: a course of an
// assignment list as the server offers it ("user_course_id" "-1" until the
// user elects it); 1: one of the user's compulsory enrolments with its
// assignment (written with the user's enrolments).
//
// THREADS: any thread; each operation is one unit (or one transaction) on
// the database queue.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/BaseDao.h"

class Course;

class AssignDao : public BaseDao {
 public:
  static AssignDao& sharedInstance();

  // True when the table stands; on a failure `full` says whether the disk
  // was full.
  bool createTable(bool* full = nullptr);

  // Replaces every row of the type (0 or 1) in one transaction, rolled back
  // at the first failing statement; rows of the other type stay.
  void insertAssignCourse(const std::vector<std::shared_ptr<Course>>& courses, int32_t type);

  // A course of an assignment list just elected: its type-0 row takes the
  // enrolment id.
  void updateAssignCourse(const Course& course);

  // The distinct assignments of the lists: {"assign_name", "assign_id"} per
  // row, nulls as empty texts, in the order SQLite yields them. `read`
  // (when given) turns false when the rows could not be read: no rows is
  // then no answer.
  std::vector<nlohmann::json> selectAssignCourseName(bool* read = nullptr);
};
