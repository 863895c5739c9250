#pragma once
// A course category of the all-courses tab.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class CourseCategory {
 public:
  CourseCategory() = default;
  // Keys: "id", "name".
  static std::shared_ptr<CourseCategory> initWithDictionary(const nlohmann::json& dict);

  int64_t ID = 0;
  std::string name;
};
