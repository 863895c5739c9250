#pragma once
// A document record that a download job may carry in place of a lesson. No
// job of that kind is created and the client reads no field of it.

#include <memory>

#include <nlohmann/json_fwd.hpp>

class Resource {
 public:
  Resource() = default;
  static std::shared_ptr<Resource> initWithDictionary(const nlohmann::json& dict);
};
