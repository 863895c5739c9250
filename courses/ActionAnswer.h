#pragma once
// The answer of an action call of the device interface (a rating, a note
// save): plain text read as an integer, 1 meaning done. Only a 200 answer
// counts, so an error page never reads as success.

#include <string>

namespace courses {

bool isAcceptedOne(const std::string& body, int status);

}  // namespace courses
