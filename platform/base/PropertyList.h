#pragma once
// Property lists in their XML form (the resource files of the bundle, such
// as the emoticon list "expression.plist"), read into JSON values:
//
//   <dict>     object (a <key> followed by its value; a later equal key wins)
//   <array>    array
//   <string>   text        <date>  text as written    <data>  its Base64 text
//   <integer>  integer     <real>  number             <true/> <false/>
//
//   auto list = base::plist::readFile(path);   // nullopt: missing or not a plist
//   if (list && list->is_object()) ...
//
// Parsing is libxml2's, from memory, with the network off, no entities
// substituted and no external DTD loaded. A document whose root is not
// <plist> with one value, an unknown element, a <key> without its value, a
// number that does not read whole, or nesting deeper than libxml2 allows
// (256 elements) is refused: nullopt, with a log line.
//
// THREADS: any thread.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace base::plist {

std::optional<nlohmann::json> parse(const std::string& xml);
std::optional<nlohmann::json> readFile(const std::string& path);

}  // namespace base::plist
