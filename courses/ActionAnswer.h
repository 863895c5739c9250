#pragma once
// The answer of an action call of the device interface (a rating, a note
// save, a sign-up, an upload, a post): plain text read as an integer, 1
// meaning done (a praise answers the new count). Only a 200 answer counts,
// so an error page never reads as success.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace net {
struct HttpError;
}

namespace courses {

bool isAcceptedOne(const std::string& body, int status);
// The answer read as an integer (a praise count); nullopt unless the status
// is 200.
std::optional<int64_t> answerInteger(const std::string& body, int status);

// Whether an action whose request failed may still have been done: the
// request reached the server and its answer was lost (the connection cut,
// the time ran out). Its outcome is then read back before the member is
// told, never called failed: a retry would do it twice. Not sent (nullptr:
// offline), or refused before reaching the server (no connection, a bad
// address, TLS): no.
bool mayHaveActed(const net::HttpError* error);

// Reads back what the server holds now, with a plain GET of `url` (main
// thread): `done` gets the body of a 200 answer, nullopt without one. It
// is called from the action's own answer, so it belongs to the sign-in
// that acted: after a sign-out or another sign-in nobody is told (the
// request layer drops it, and what `done` held goes with it).
void readBack(const std::string& url, std::function<void(const std::optional<std::string>& body)> done);

}  // namespace courses
