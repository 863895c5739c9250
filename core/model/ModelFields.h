#pragma once
// How model constructors read one key of a dictionary (server answer element
// or null-cleaned database row). Every key goes through base::objectWithKey,
// so a missing key reads as the empty text.
//
//   textField:  text as it is; a number or boolean as its "%@" text (12 ->
//               "12"); the JSON null and objects or arrays give "" (a null
//               never becomes the text "<null>", which would pass for a real
//               id or folder name)
//   idField:    a server id, 64-bit: base::intValue (numeric text by its
//               leading number, "" -> 0). Ids pass 2^31 on a busy server and
//               must never wrap, or a row is stored, ordered and matched
//               under another id.
//   intField:   a 32-bit field (counts, flags, kinds): as idField, but a
//               value outside the 32-bit range is refused (logged, and the
//               field reads 0, as if the key were missing) rather than
//               wrapped or clamped into a wrong figure
//   floatField: base::floatValue
//   valueField: the value unchanged (ModelValue)
//
// A usable id is what a request, a stored row or a list merge may be built
// on. Its test depends on the form the server gives the id in:
//
//   a number id (numberID, isNumberID, hasNumberID): an id the client reads
//               as a whole number (a course's, a comment's, a photo's, a
//               deleted message's): above 0 and within 64 bits. As a JSON
//               number it must be whole (12 or 12.0). As text it is read as
//               the client reads any number from text (idField: blanks
//               before it, a sign, digits), but only when the whole text is
//               that number: " 1004", "+1004", "1004.0" and "0012" are 1004
//               or 12; a fraction ("12.5"), an exponent ("1e3") or anything
//               after the number ("12abc") is no id. A missing key, the JSON
//               null, a boolean, "", "0" and "-3" are not either. A request
//               carries the id as its decimal digits (numberIDText: "1004",
//               never "1004.0").
//   a text id   (isTextID, hasTextID): an id the client keeps as the
//               server's text (an enrolment's, a class's, a channel's):
//               a text that is not empty, or a number as its decimal text.
//               A missing key, the JSON null, "", a boolean, an object or
//               an array are not: a boolean would read as "1" and name
//               another object.
//
// Either goes into an address only as one encoded query value
// (device::address, base::strings::encodeQueryValue).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ModelValue.h"

namespace modelfields {

std::string textField(const nlohmann::json& dict, const char* key);
int64_t idField(const nlohmann::json& dict, const char* key);
int32_t intField(const nlohmann::json& dict, const char* key);
float floatField(const nlohmann::json& dict, const char* key);
ModelValue valueField(const nlohmann::json& dict, const char* key);

std::optional<int64_t> numberID(const nlohmann::json& value);
std::optional<int64_t> numberIDField(const nlohmann::json& dict, const char* key);
// The id's decimal digits; "" when the value holds no number id.
std::string numberIDText(const nlohmann::json& value);
std::string numberIDText(const nlohmann::json& dict, const char* key);
bool isNumberID(const std::string& text);
bool hasNumberID(const nlohmann::json& dict, const char* key);
bool isTextID(const std::string& text);
// A text the client reads whole as the number 0 ("0", "00", " 0", "-0",
// "0.0"): a text id that the server, reading a number, takes for none.
bool readsAsZero(const std::string& text);
bool hasTextID(const nlohmann::json& dict, const char* key);
// The text id under the key; "" when there is none (a boolean included).
std::string textIDField(const nlohmann::json& dict, const char* key);

}  // namespace modelfields
