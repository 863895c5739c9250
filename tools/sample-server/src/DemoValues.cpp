/*
 * Turns a JSON id into text: strings unchanged, integers in decimal, other numbers truncated
 * toward zero (3.7 gives "3"), anything else "".
 */
#include "DemoValues.h"

#include <nlohmann/json.hpp>

namespace sample {

std::string idText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return std::to_string(static_cast<long long>(v.get<double>()));
  return "";
}

}  // namespace sample
