#pragma once
// The user's enrolments as answers rewrite them, against the elects and
// unelects stored on this device.
//
// A list of enrolments (or of the assignments' offers, which leave out an
// elected course) holds the server as it stood when it answered. An
// elect or unelect stored here after the list's request went out may be
// missing from it (the answer left first and came late), and rewriting the
// rows from it would undo that change until a later answer repaired it. So
// such an answer never replaces the rows: the caller asks again, and the
// answer to a request sent after the change holds it. Each new request so
// follows a change the user made meanwhile, so asking again ends with them.
//
//   const enrolments::Mark sent = enrolments::mark();   // as the request goes out
//   ...
//   if (enrolments::changedSince(sent)) { ask again; return; }
//   ... rewrite the rows ...
//
//   // where an elect or an unelect has been stored:
//   enrolments::changedHere();
//
// Main thread only.

#include <cstdint>
#include <string>

namespace enrolments {

using Mark = uint64_t;

// Where the local changes stand now: taken as a request that rewrites
// enrolments goes out.
Mark mark();
// An elect or an unelect has been stored on this device.
void changedHere();
// True when an elect or an unelect was stored after `sent` was taken.
bool changedSince(Mark sent);

// The key (InFlight) an elect or unelect of the course holds while its
// answer is out, wherever it was sent from: one at a time per course.
std::string actionKey(const std::string& courseID);

// Fetches all the user's enrolments ("user_course!all", UserModel) and
// stores them in place of the rows, with their catalogue rows, in one
// transaction (CommonDao::storeAllEnrolments). Only the answer to this very request
// rewrites them (an earlier load's stored answer may be older than a change
// made since), and only while nothing changed here since it went out (else
// it asks again). A failure changes nothing and is logged.
void reloadAll();

}  // namespace enrolments
