#pragma once
// A teacher of the home page's teacher groups.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ModelValue.h"

class Teacher {
 public:
  Teacher() = default;
  // Keys: "id", "avatar", "duty_title_short", "teacher_name", "teacher_type",
  // "total_course", "total_period".
  static std::shared_ptr<Teacher> initWithDictionary(const nlohmann::json& dict);

  ModelValue teacherID;          // "id", as the server sent it
  std::string avatar;
  std::string duty_title_short;
  std::string teacher_name;
  std::string teacher_type;      // the group: "院内", "院外" or "国外"
  ModelValue total_course;
  ModelValue total_period;
  bool isSelect = true;          // false for a group's placeholders
  bool isFirst = false;          // true for the first teacher of a group
};
