#pragma once
// Small pieces every caller of the device interface needs: the address of an
// action with its query, the signed-in user's id and the part of a cache
// file's name that an id from outside gives. (Whether an id may go into a
// request at all: modelfields::isNumberID, isTextID.)
//
//   auto url = device::address("course!list", {{"user_id", device::userID()}, {"subject_id", id}});
//   // "<base>/device/course!list.do?user_id=10001&subject_id=12"
//   auto file = "teacher_" + device::fileNamePart(teacherID) + ".json";  // "teacher_t%2F7.json" for "t/7"
//
// Main thread (userID reads the action under way).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace device {

using Query = std::vector<std::pair<std::string, std::string>>;

// "<base address>/device/<action>.do", then "?name=value&..." with each value
// encoded as one query component ("&", "=", "#", "+", "%", spaces and
// non-ASCII text arrive as the one value they are).
std::string address(const std::string& action, const Query& query = {});

// The id of the member whose action runs now (signin::Action::current()):
// the member who acted, in a continuation of their action; else the
// member signed in; "" while nobody is.
std::string userID();

// An id as part of one file name: encoded as a query value is, so a text id
// ("t/7", "a/../b") names one file of the json folder, as digits do ("12"
// stays "12"), never a folder or a path outside it. An encoded id longer
// than kMaxFileNamePart bytes (a file name holds 255 at most, the caller's
// prefix and ".json" included) is named by its digest instead: "%-" and 64
// hex digits, one name per id.
inline constexpr size_t kMaxFileNamePart = 200;
std::string fileNamePart(const std::string& id);

// The SHA-256 digest of the bytes, as 64 lower-case hex digits: what stands
// for content too long to key by (a photo sent).
std::string digestOf(const std::string& bytes);

}  // namespace device
