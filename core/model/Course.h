#pragma once
// One course as the lists, the course page, the players, the downloads and
// the database see it: catalogue data, the user's enrolment in it, the
// assignment or class it came from, and its chapters (imsList).
//
// Built from server answers and database rows through initWithDictionary
// with a parse type that says where the course id and the enrolment id are:
//
//   type  courseID from   user_course_id from   used for
//   0     "id"            (none: "-1")          server course lists, "course" rows,
//                                               channel rows, assignment courses
//   1     "course_id"     "id"                  the user's courses from the server
//   2     "course_id"     "id"                  class courses from the server
//   3     "id"            "user_course_id"      "user_course" rows joined with "course"
//   4     "course_id"     "user_course_id"      joined enrolment rows
//   other (none)          (none: "-1")
//
// Database rows must have their nulls cleaned to the empty text first
// (base::nonull). A row has "logo" where answers have "logo1" and
// "category_id" where answers have "category": readers of rows set `logo`
// from the row afterwards, and categoryID/category stay empty.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ImsmanifestXML.h"
#include "core/model/ModelValue.h"

class Course {
 public:
  // All fields empty or 0, imsList empty, user_course_id empty.
  Course() = default;

  static std::shared_ptr<Course> initWithDictionary(const nlohmann::json& dict, int32_t type);

  // Whether an enrolment id names an enrolment: "-1" (not enrolled, or an
  // enrolment the server sent without its id) and "" do not. Such an
  // enrolment still shows its course; what would name it to the server
  // (unelecting, the exam, the study record) is refused with these texts.
  static bool isEnrolmentID(const std::string& userCourseID);
  static constexpr const char* kNoEnrolmentIDUnelectText = "这门课程的选课记录没有编号,无法退选";
  static constexpr const char* kNoEnrolmentIDExamText = "这门课程的选课记录没有编号,无法考试";
  static constexpr const char* kNoEnrolmentIDRecordText = "这门课程的选课记录没有编号,学习记录无法上传";

  std::string classID;               // "class_id"
  std::string class_name;            // "class_name"
  int32_t user_course_type = 0;      // "user_course_type": 0 compulsory, 1 elective, 3 class
  int64_t courseID = 0;              // by parse type
  std::string courseNO;              // "course_no"; folder name under "course"
  ModelValue categoryID;             // "category", exactly as the dictionary holds it
  std::string courseName;            // "course_name"
  std::string courseIntroduction;    // "course_introduction"
  std::string logo;                  // "logo1"
  std::string category;              // "category" as "%@" text
  std::string createTime;            // "create_time"
  std::string lecturer;              // "lecturer"
  std::string avatar;                // "lecturer_avatar"
  std::string lecturerIntroduction;  // "lecturer_introduction"
  int32_t courseType = 0;            // "course_type"
  int32_t coursewareType = 0;        // "courseware_type": 1 video, 2 PDF, 3 three-screen, 5 online; 6 reads as 1
  int32_t elective = 0;              // "elective_count"
  int32_t score = 0;                 // "comment_score"
  int32_t commentCount = 0;          // "comment_count"
  int32_t period = 0;                // "period" (minutes)
  int32_t credit = 0;                // "credit"
  int32_t isTest = 0;                // "is_test"
  int32_t definition = 0;            // "definition": 1 when several video qualities exist
  int32_t deleted = 0;               // "deleted"
  std::vector<std::shared_ptr<ImsmanifestXML>> imsList;  // chapters
  int32_t status = 0;                // "status": enrolment status, 1 completed
  int32_t sn = 0;                    // "sn"
  float progress = 0.0f;             // "progress" 0..1
  std::string completeYear;          // "complete_year"
  std::string electiveTime;          // "elective_time"
  std::string user_course_id;        // by parse type; "-1" when not enrolled
  std::string assign_id;             // "assign_id"
  std::string assign_name;           // "assign_name"
  bool isCheck = false;
};
