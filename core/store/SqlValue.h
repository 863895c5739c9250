#pragma once
// One value bound to a "?" placeholder of a statement: nothing (NULL), an
// integer, a floating-point number or a text. Every value that comes from
// outside the program travels to SQLite this way, never inside the SQL text.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class SqlValue {
 public:
  enum class Kind { Null, Integer, Real, Text };

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  template <std::integral T>
  SqlValue(T value) : kind_(Kind::Integer), integer_(static_cast<int64_t>(value)) {}
  SqlValue(double value) : kind_(Kind::Real), real_(value) {}
  SqlValue(float value) : kind_(Kind::Real), real_(value) {}
  SqlValue(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
  SqlValue(const char* value) : kind_(Kind::Text), text_(value ? value : "") {}
  SqlValue(std::string_view value) : kind_(Kind::Text), text_(value) {}

  // A JSON value as the server sent it: integers, floats and texts as they
  // are, booleans as 1/0, null as NULL; objects and arrays as their JSON text.
  static SqlValue fromJson(const nlohmann::json& value);

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const std::string& text() const { return text_; }

  bool operator==(const SqlValue&) const = default;

 private:
  Kind kind_ = Kind::Null;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
};
