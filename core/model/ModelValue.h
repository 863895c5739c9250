#pragma once
// A value kept exactly as a server dictionary or database row held it: text,
// a number (integer or floating), a boolean, the JSON null, or nothing at all
// (a field never filled, the platform's nil). Models use it for the fields
// that pass the server's value on unchanged (a category id that may come as a
// number or as text, a teacher's course count, an urgent notice's id), so
// that a number stays a number when it is stored or sent back.
//
//   ModelValue v = ModelValue::fromJson(base::objectWithKey(dict, "category"));
//   v.description();   // "%@" text: 7 -> "7", "abc" -> "abc"
//   v.intValue();      // 7
//   v.toJson();        // the value as it came (absent gives null)

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

class ModelValue {
 public:
  enum class Kind { Absent, Null, Bool, Integer, Float, Text, Structured };

  // Absent (nil).
  ModelValue() = default;

  static ModelValue fromJson(const nlohmann::json& value);
  static ModelValue text(std::string value);
  static ModelValue integer(int64_t value);
  static ModelValue number(double value);

  // The JSON value; Absent gives null. Structured values (objects, arrays)
  // come back as they were.
  nlohmann::json toJson() const;

  Kind kind() const { return kind_; }
  bool isAbsent() const { return kind_ == Kind::Absent; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Float; }
  bool isText() const { return kind_ == Kind::Text; }

  // "%@" text of the value (base::textOf rules); Absent gives "(null)".
  std::string description() const;
  // The text of a text value, the "%@" text of a number or boolean, "" for
  // absent, null and structured values. What a text field shows.
  std::string textValue() const;
  // base::intValue / floatValue rules; 0 for absent and null.
  int64_t intValue() const;
  double floatValue() const;

  bool operator==(const ModelValue& other) const = default;

 private:
  Kind kind_ = Kind::Absent;
  int64_t integer_ = 0;
  double float_ = 0.0;
  std::string text_;  // Text, or compact JSON of a Structured value
};
