#pragma once
// A recommendation of the home page. The home page reads its recommendation
// items as dictionaries; no field of this type is read.

#include <memory>

#include <nlohmann/json_fwd.hpp>

class Recommend {
 public:
  Recommend() = default;
  static std::shared_ptr<Recommend> initWithDictionary(const nlohmann::json& dict);
};
