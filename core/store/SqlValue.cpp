/*
 * Turns a parsed JSON value into the SqlValue to bind, choosing the kind from the JSON type tag,
 * so a server value keeps its number or text form.
 */
#include "core/store/SqlValue.h"

#include <cstdint>

#include <nlohmann/json.hpp>

SqlValue SqlValue::fromJson(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return SqlValue();
    case nlohmann::json::value_t::boolean:
      return SqlValue(value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
      return SqlValue(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      // Beyond SQLite's 64-bit signed range the number keeps its digits as text.
      if (u > static_cast<uint64_t>(INT64_MAX)) return SqlValue(value.dump());
      return SqlValue(static_cast<int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
      return SqlValue(value.get<double>());
    case nlohmann::json::value_t::string:
      return SqlValue(value.get<std::string>());
    // Objects, arrays and binary values reach this branch.
    default:
      return SqlValue(value.dump());
  }
}
