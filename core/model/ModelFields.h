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
// A usable id (isUsableID, hasUsableID) is what a request, a stored row or
// a list merge may be built on: a whole number above 0 that fits in 64 bits,
// sent as a number or as a text of decimal digits only. A missing key, the
// JSON null, "", "0" and "12abc" are not: read by idField they all give 0
// or a number the server never sent.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ModelValue.h"

namespace modelfields {

std::string textField(const nlohmann::json& dict, const char* key);
int64_t idField(const nlohmann::json& dict, const char* key);
int32_t intField(const nlohmann::json& dict, const char* key);
float floatField(const nlohmann::json& dict, const char* key);
ModelValue valueField(const nlohmann::json& dict, const char* key);

bool isUsableID(const std::string& text);
bool hasUsableID(const nlohmann::json& dict, const char* key);

}  // namespace modelfields
