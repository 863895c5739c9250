/*
 * Turns a JSON value into a tagged ModelValue and back, and reads it as text, integer or double.
 * fromJson picks the kind from the JSON type and toJson reverses it. The readers use the stored
 * member directly where they can, and otherwise pass the value back through toJson into the
 * platform's textOf, intValue or floatValue. That way a ModelValue converts the same way as any
 * other server value.
 */
#include "core/model/ModelValue.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/base/Value.h"

using nlohmann::json;

ModelValue ModelValue::fromJson(const json& value) {
  ModelValue v;
  switch (value.type()) {
    case json::value_t::string:
      v.kind_ = Kind::Text;
      v.text_ = value.get_ref<const std::string&>();
      break;
    case json::value_t::number_integer:
      v.kind_ = Kind::Integer;
      v.integer_ = value.get<int64_t>();
      break;
    // An unsigned value above the int64 maximum is kept as a Float rather than wrapped to a
    // negative integer; 2^63 becomes a double and loses exactness past 2^53.
    case json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        v.kind_ = Kind::Integer;
        v.integer_ = static_cast<int64_t>(u);
      } else {
        v.kind_ = Kind::Float;
        v.float_ = static_cast<double>(u);
      }
      break;
    }
    case json::value_t::number_float:
      v.kind_ = Kind::Float;
      v.float_ = value.get<double>();
      break;
    case json::value_t::boolean:
      v.kind_ = Kind::Bool;
      // A boolean's 1 or 0 lives in integer_, so intValue and floatValue need no conversion, while
      // the Bool kind makes toJson give true or false again.
      v.integer_ = value.get<bool>() ? 1 : 0;
      break;
    case json::value_t::object:
    case json::value_t::array:
      v.kind_ = Kind::Structured;
      // Objects and arrays are held as compact JSON text and parsed back in toJson.
      v.text_ = value.dump();
      break;
    // The JSON null, and any other type not listed, becomes Null, which differs from Absent:
    // toDictionary writes it out, and description does not give "(null)" for it.
    default:
      v.kind_ = Kind::Null;
      break;
  }
  return v;
}

ModelValue ModelValue::text(std::string value) {
  ModelValue v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(value);
  return v;
}

ModelValue ModelValue::integer(int64_t value) {
  ModelValue v;
  v.kind_ = Kind::Integer;
  v.integer_ = value;
  return v;
}

ModelValue ModelValue::number(double value) {
  ModelValue v;
  v.kind_ = Kind::Float;
  v.float_ = value;
  return v;
}

json ModelValue::toJson() const {
  switch (kind_) {
    case Kind::Text:
      return json(text_);
    case Kind::Integer:
      return json(integer_);
    case Kind::Float:
      return json(float_);
    case Kind::Bool:
      return json(integer_ != 0);
    case Kind::Structured: {
      // Parsing without exceptions means a text that fails to parse gives null instead of
      // throwing.
      json parsed = json::parse(text_, nullptr, false);
      return parsed.is_discarded() ? json() : parsed;
    }
    case Kind::Absent:
    case Kind::Null:
      break;
  }
  return json();
}

std::string ModelValue::description() const {
  if (kind_ == Kind::Absent) return "(null)";
  if (kind_ == Kind::Text) return text_;
  return base::textOf(toJson());
}

std::string ModelValue::textValue() const {
  switch (kind_) {
    case Kind::Text:
      return text_;
    case Kind::Integer:
    case Kind::Float:
    case Kind::Bool:
      // Numbers and booleans take base::textOf of their JSON form, so the integer 7 gives "7".
      return base::textOf(toJson());
    default:
      return "";
  }
}

int64_t ModelValue::intValue() const {
  switch (kind_) {
    case Kind::Integer:
    case Kind::Bool:
      return integer_;
    case Kind::Float:
    case Kind::Text:
      // Text is read by base::intValue of the JSON string, which by the ModelFields rules takes
      // its leading number.
      return base::intValue(toJson());
    default:
      return 0;
  }
}

double ModelValue::floatValue() const {
  switch (kind_) {
    case Kind::Integer:
    case Kind::Bool:
      return static_cast<double>(integer_);
    case Kind::Float:
      return float_;
    case Kind::Text:
      // Text is read by the platform's floating rule, as in intValue.
      return base::floatValue(json(text_));
    default:
      return 0.0;
  }
}
