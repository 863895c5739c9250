#pragma once
// Small pieces every caller of the device interface needs: the address of an
// action with its query and the signed-in user's id. (Whether an id from
// outside may go into a request or name a cache file ("course_<id>.json"):
// modelfields::isUsableID.)
//
//   auto url = device::address("course!list", {{"user_id", device::userID()}, {"subject_id", id}});
//   // "<base>/device/course!list.do?user_id=10001&subject_id=12"
//
// Main thread (userID reads the service hub's signed-in user).

#include <string>
#include <utility>
#include <vector>

namespace device {

using Query = std::vector<std::pair<std::string, std::string>>;

// "<base address>/device/<action>.do", then "?name=value&..." with each value
// encoded as one query component ("&", "=", "#", "+", "%", spaces and
// non-ASCII text arrive as the one value they are).
std::string address(const std::string& action, const Query& query = {});

// The signed-in user's id; "" before a sign-in.
std::string userID();

}  // namespace device
