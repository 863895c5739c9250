#pragma once
// The end-to-end tests' programs: the built client and sample server, run
// through the tests' one child process helper.

#include <string>

#include "tests/support/ChildProcess.h"

namespace apptest {

using testsupport::ChildProcess;

// The built client and sample server: ORVANE_BINARY when set, else beside
// this test program's folder (<build>/orvane and
// <build>/tools/sample-server/orvane-sample-server).
std::string clientBinary();
std::string serverBinary();

}  // namespace apptest
