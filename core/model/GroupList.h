#pragma once
// A group of a list screen. The client reads no field of it from the
// server; it exists as a type that screens may hold.

#include <memory>

#include <nlohmann/json_fwd.hpp>

class GroupList {
 public:
  GroupList() = default;
  static std::shared_ptr<GroupList> initWithDictionary(const nlohmann::json& dict);
};
