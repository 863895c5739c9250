/*
 * Builds a Course from a server answer or a database row. The parse type chooses the keys for the
 * course id and the enrolment id, and a course without an enrolment id gets "-1". Every other
 * field is read from a fixed key through the modelfields helpers.
 */
#include "core/model/Course.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"

using modelfields::floatField;
using modelfields::intField;
using modelfields::textField;

bool Course::isEnrolmentID(const std::string& userCourseID) {
  // Besides failing isTextID, "-1" is rejected, because initWithDictionary writes that placeholder
  // when there is no enrolment.
  return modelfields::isTextID(userCourseID) && userCourseID != "-1";
}

std::shared_ptr<Course> Course::initWithDictionary(const nlohmann::json& dict, int32_t type) {
  auto c = std::make_shared<Course>();

  const char* courseKey = nullptr;
  const char* enrolmentKey = nullptr;
  // For example, type 3 reads the course id from "id" and the enrolment from "user_course_id"; an
  // unknown type reads neither.
  switch (type) {
    case 0: courseKey = "id"; break;
    case 1:
    case 2: courseKey = "course_id"; enrolmentKey = "id"; break;
    case 3: courseKey = "id"; enrolmentKey = "user_course_id"; break;
    case 4: courseKey = "course_id"; enrolmentKey = "user_course_id"; break;
    default: break;
  }
  if (courseKey) c->courseID = modelfields::idField(dict, courseKey);
  // An enrolment id that is no text id (a boolean would read "1" and name
  // another enrolment) is none.
  if (enrolmentKey) c->user_course_id = modelfields::textIDField(dict, enrolmentKey);
  // Types 0 and unknown types, and keys missing or rejected by textIDField, all end up as "-1".
  if (c->user_course_id.empty()) c->user_course_id = "-1";

  c->classID = modelfields::textIDField(dict, "class_id");
  c->class_name = textField(dict, "class_name");
  c->user_course_type = intField(dict, "user_course_type");
  c->courseNO = textField(dict, "course_no");
  // categoryID keeps the raw value, while category below reads the same key as text.
  c->categoryID = modelfields::valueField(dict, "category");
  c->courseName = textField(dict, "course_name");
  c->courseIntroduction = textField(dict, "course_introduction");
  c->logo = textField(dict, "logo1");
  c->category = textField(dict, "category");
  c->createTime = textField(dict, "create_time");
  c->lecturer = textField(dict, "lecturer");
  c->avatar = textField(dict, "lecturer_avatar");
  c->lecturerIntroduction = textField(dict, "lecturer_introduction");
  c->courseType = intField(dict, "course_type");
  c->coursewareType = intField(dict, "courseware_type");
  // Type 6 is stored as 1, so later checks only ever see 1 for it.
  if (c->coursewareType == 6) c->coursewareType = 1;
  c->elective = intField(dict, "elective_count");
  c->score = intField(dict, "comment_score");
  c->commentCount = intField(dict, "comment_count");
  c->period = intField(dict, "period");
  c->credit = intField(dict, "credit");
  c->isTest = intField(dict, "is_test");
  c->definition = intField(dict, "definition");
  c->deleted = intField(dict, "deleted");
  c->status = intField(dict, "status");
  c->sn = intField(dict, "sn");
  c->progress = floatField(dict, "progress");
  c->completeYear = textField(dict, "complete_year");
  c->electiveTime = textField(dict, "elective_time");
  c->assign_id = textField(dict, "assign_id");
  c->assign_name = textField(dict, "assign_name");
  // isCheck always starts unchecked, whatever the dictionary holds.
  c->isCheck = false;
  return c;
}
