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
//   a number id (isNumberID, hasNumberID): an id the client reads as a
//               whole number (a course's, a comment's, a photo's): above 0
//               and within 64 bits, sent as a number or as a text of
//               decimal digits only. A missing key, the JSON null, "", "0"
//               and "12abc" are not: read by idField they all give 0 or a
//               number the server never sent.
//   a text id   (isTextID, hasTextID): an id the client keeps as the
//               server's text (an enrolment's, a class's, a channel's):
//               any value textField reads as a text that is not empty, a
//               number as its decimal text. A missing key, the JSON null,
//               "", an object or an array are not.
//
// Either goes into an address only as one encoded query value
// (device::address, base::strings::encodeQueryValue).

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

bool isNumberID(const std::string& text);
bool hasNumberID(const nlohmann::json& dict, const char* key);
bool isTextID(const std::string& text);
bool hasTextID(const nlohmann::json& dict, const char* key);

}  // namespace modelfields
