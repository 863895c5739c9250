#include "core/model/ModelFields.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "platform/base/Log.h"
#include "platform/base/Value.h"

using nlohmann::json;

namespace modelfields {

// The value under the key without copying it; nullptr when absent (which
// reads as the empty text, whose numeric value is 0).
static const json* lookup(const json& dict, const char* key) {
  if (!dict.is_object()) return nullptr;
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &*it;
}

std::string textField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  if (!v) return "";
  if (v->is_string()) return v->get_ref<const std::string&>();
  if (v->is_number() || v->is_boolean()) return base::textOf(*v);
  return "";
}

int64_t idField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  return v ? base::intValue(*v) : 0;
}

int32_t intField(const json& dict, const char* key) {
  const int64_t value = idField(dict, key);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    base::log::line(base::log::Level::Warning,
                    std::string("refused \"") + key + "\": " + std::to_string(value) + " is out of range");
    return 0;
  }
  return static_cast<int32_t>(value);
}

float floatField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  return v ? static_cast<float>(base::floatValue(*v)) : 0.0f;
}

ModelValue valueField(const json& dict, const char* key) {
  return ModelValue::fromJson(base::objectWithKey(dict, key));
}

bool isNumberID(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return false;  // all zeros
  const std::string digits = text.substr(first);
  static const std::string kMax = std::to_string(std::numeric_limits<int64_t>::max());
  return digits.size() < kMax.size() || (digits.size() == kMax.size() && digits <= kMax);
}

bool hasNumberID(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  if (!v) return false;
  if (v->is_number_unsigned()) {
    const uint64_t n = v->get<uint64_t>();
    return n > 0 && n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  }
  if (v->is_number_integer()) return v->get<int64_t>() > 0;
  if (v->is_number_float()) {
    // A whole number sent as 12.0 reads back as the same id; 2^53 is where
    // doubles stop holding every whole number.
    const double d = v->get<double>();
    return d >= 1 && d <= 9007199254740992.0 && std::floor(d) == d;
  }
  return v->is_string() && isNumberID(v->get_ref<const std::string&>());
}

bool isTextID(const std::string& text) { return !text.empty(); }

bool hasTextID(const json& dict, const char* key) { return isTextID(textField(dict, key)); }

}  // namespace modelfields
