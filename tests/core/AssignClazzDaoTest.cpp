// Assignments ("assign_course") and class courses ("class_course"): groups of
// rows replaced whole by type or by class, and the election of an assigned
// course.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/UserClazz.h"
#include "core/store/AssignDao.h"
#include "core/store/ClazzDao.h"
#include "tests/core/DbTestSupport.h"

namespace {

using dbtest::DbTest;
using Courses = std::vector<std::shared_ptr<Course>>;

// Builds a course with only the fields these tests read; the assignment id and name default to
// empty, and the class tests leave them that way.
std::shared_ptr<Course> course(int32_t id, const std::string& enrolment, const std::string& assignID = "",
                               const std::string& assignName = "") {
  auto c = std::make_shared<Course>();
  c->courseID = id;
  c->user_course_id = enrolment;
  c->assign_id = assignID;
  c->assign_name = assignName;
  return c;
}

// Ordered by row id, so each expected string lists rows in the order they were written; the last
// column is the type passed to insertAssignCourse.
const char* kAssignRows =
    "select course_id, user_course_id, assign_id, assign_name, assign_type from assign_course order by id;";

TEST_F(DbTest, AssignmentsAreReplacedByTypeAndTheOtherTypeStays) {
  auto& dao = AssignDao::sharedInstance();
  dao.insertAssignCourse({course(1, "-1", "A1", "2024 必修"), course(2, "-1", "A1", "2024 必修")}, 0);
  dao.insertAssignCourse({course(1, "u1", "A1", "2024 必修")}, 1);
  EXPECT_EQ(cli(kAssignRows), "1|-1|A1|2024 必修|0\n2|-1|A1|2024 必修|0\n1|u1|A1|2024 必修|1\n");

  // A second type-0 list drops both earlier type-0 rows and writes its row after the surviving
  // type-1 one; the quotes in B'2 and it's new come back unchanged.
  dao.insertAssignCourse({course(3, "-1", "B'2", "it's new")}, 0);
  EXPECT_EQ(cli(kAssignRows), "1|u1|A1|2024 必修|1\n3|-1|B'2|it's new|0\n");

  // An empty list still clears its type: the only type-1 row goes and the type-0 row stays.
  dao.insertAssignCourse({}, 1);
  EXPECT_EQ(cli(kAssignRows), "3|-1|B'2|it's new|0\n");
}

TEST_F(DbTest, ElectingAnAssignedCourseUpdatesOnlyItsListRow) {
  auto& dao = AssignDao::sharedInstance();
  dao.insertAssignCourse({course(1, "-1", "A1", "a"), course(1, "-1", "A2", "b"), course(2, "-1", "A1", "a")}, 0);
  dao.insertAssignCourse({course(1, "old", "A1", "a")}, 1);

  // Only the type-0 row with course 1 and assignment A1 takes u77: course 1's A2 row, course 2's
  // A1 row and the type-1 row for course 1 and A1 all keep their enrolment.
  dao.updateAssignCourse(*course(1, "u77", "A1"));

  EXPECT_EQ(cli(kAssignRows), "1|u77|A1|a|0\n1|-1|A2|b|0\n2|-1|A1|a|0\n1|old|A1|a|1\n");
}

TEST_F(DbTest, AssignmentNamesAreDistinctListRowsWithNullsAsEmptyText) {
  auto& dao = AssignDao::sharedInstance();
  EXPECT_TRUE(dao.selectAssignCourseName().empty());
  dao.insertAssignCourse({course(1, "-1", "A1", "一"), course(2, "-1", "A1", "一"), course(3, "-1", "A2", "二")}, 0);
  dao.insertAssignCourse({course(4, "u", "A9", "own")}, 1);
  // Written without assign_name, so that column is null; the name list gives it as an empty
  // string.
  cli("insert into assign_course (course_id, assign_id, assign_type) values (5, 'A3', 0);");

  // One entry per assignment: A1's two rows give a single entry, and the type-1 A9 row gives none.
  auto names = dao.selectAssignCourseName();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], (nlohmann::json{{"assign_name", "一"}, {"assign_id", "A1"}}));
  EXPECT_EQ(names[1], (nlohmann::json{{"assign_name", "二"}, {"assign_id", "A2"}}));
  EXPECT_EQ(names[2], (nlohmann::json{{"assign_name", ""}, {"assign_id", "A3"}}));
}

TEST_F(DbTest, AFailingAssignmentInsertLeavesTheRowsAsTheyWere) {
  auto& dao = AssignDao::sharedInstance();
  dao.insertAssignCourse({course(1, "-1", "A1", "a")}, 0);
  cli("create trigger refuse before insert on assign_course when new.course_id = 13 "
      "begin select raise(abort, 'refused'); end;");
  // Course 13 is refused, so course 2 is not kept and course 1 is not removed: the whole
  // replacement is undone.
  dao.insertAssignCourse({course(2, "-1", "A1", "a"), course(13, "-1", "A1", "a")}, 0);
  EXPECT_EQ(cli("select course_id from assign_course;"), "1\n");
}

TEST_F(DbTest, AClassesCoursesAreReplacedWholeAndOtherClassesStay) {
  auto& dao = ClazzDao::sharedInstance();
  UserClazz first;
  first.classID = "7";
  first.className = "处级干部班";
  UserClazz second;
  second.classID = "8";
  second.className = "O'Hara class";

  dao.insertClassCourseWithCourseID({course(1, "101"), course(2, "102")}, first);
  dao.insertClassCourseWithCourseID({course(3, "201")}, second);
  // Class 7 again: its rows for 101 and 102 go, and class 8's row stays.
  dao.insertClassCourseWithCourseID({course(4, "103")}, first);

  // typeof shows the text ids 201, 103, 8 and 7 stored as integers.
  EXPECT_EQ(cli("select user_course_id, typeof(user_course_id), class_id, typeof(class_id), class_name "
                "from class_course order by id;"),
            "201|integer|8|integer|O'Hara class\n103|integer|7|integer|处级干部班\n");

  cli("create trigger refuse before insert on class_course when new.user_course_id = 999 "
      "begin select raise(abort, 'refused'); end;");
  // 999 is refused, so class 7 keeps 103 and 104 is not written.
  dao.insertClassCourseWithCourseID({course(5, "104"), course(6, "999")}, first);
  EXPECT_EQ(cli("select user_course_id from class_course where class_id = 7;"), "103\n");
}

}  // namespace
