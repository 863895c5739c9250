#pragma once
// Command line tools as independent checks in tests (sqlite3, xmllint,
// openssl, jq, ...).

#include <string>

namespace testsupport {

// Runs a command line through /bin/sh and answers what it printed on
// standard output. `status`, when given, receives pclose's answer: 0 when
// the command exited with 0, -1 when it could not be started.
std::string runCommand(const std::string& command, int* status = nullptr);

}  // namespace testsupport
