#pragma once
// A discussion group of a class.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Discuss {
 public:
  Discuss() = default;
  // Keys: "id", "name", "thread_count", each as "%@" text.
  static std::shared_ptr<Discuss> initWithDictionary(const nlohmann::json& dict);

  std::string ID;
  std::string name;
  std::string threadCount;
};
