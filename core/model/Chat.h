#pragma once
// A class chat message (server answers and rows of the "chat" table).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Chat {
 public:
  Chat() = default;
  // Keys: "id", "realname", "avatar", "create_time", "content", "user_id";
  // fileName is the last path component of avatar.
  static std::shared_ptr<Chat> initWithDictionary(const nlohmann::json& dict);

  int64_t ID = 0;       // the server's message id
  std::string realname;
  std::string avatar;
  std::string createTime;
  std::string content;
  std::string fileName;  // the avatar's cache file name
  int64_t userID = 0;
};
