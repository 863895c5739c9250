#pragma once
// A discussion thread or reply; also made empty and filled by the compose
// screens ("0" as ID while a new thread is composed).

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Thread {
 public:
  Thread() = default;
  // Keys, each as "%@" text: "id", "relation_id", "user_id", "pid",
  // "post_time", "topic", "content", "browse_count", "reply_count",
  // "realname".
  static std::shared_ptr<Thread> initWithDictionary(const nlohmann::json& dict);

  std::string ID;
  std::string relationID;
  std::string userID;
  std::string pid;
  std::string postTime;
  std::string topic;
  std::string content;
  std::string browseCount;
  std::string replyCount;
  std::string realname;
  double contentH = 0.0;  // cached height of the content text in the list
  bool isShow = false;
  bool isOpen = false;
};
