#pragma once
// A course evaluation: who rated the course, the stars given and the text.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Comment {
 public:
  Comment() = default;
  // Keys: "id", "realname", "avatar", "comment", "score", "create_time".
  static std::shared_ptr<Comment> initWithDictionary(const nlohmann::json& dict);

  int64_t ID = 0;
  std::string realname;
  std::string avatar;
  std::string comment;
  int32_t score = 0;  // stars given
  std::string create_time;
};
