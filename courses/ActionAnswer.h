#pragma once
// The answer of an action call of the device interface (a rating, a note
// save, a sign-up, an upload, a post): plain text read as an integer, 1
// meaning done (a praise answers the new count). Only a 200 answer counts,
// so an error page never reads as success.

#include <cstdint>
#include <optional>
#include <string>

namespace courses {

bool isAcceptedOne(const std::string& body, int status);
// The answer read as an integer (a praise count); nullopt unless the status
// is 200.
std::optional<int64_t> answerInteger(const std::string& body, int status);

}  // namespace courses
