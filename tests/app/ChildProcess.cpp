/*
 * Locates the built client and sample server programs, both two folders above this test
 * executable.
 */
#include "tests/app/ChildProcess.h"

#include <cstdlib>

#include "platform/base/Files.h"

namespace apptest {

namespace {

std::string buildFolder() {
  // <build>/tests/test_app
  return base::files::parentPath(base::files::parentPath(base::files::executablePath()));
}

}  // namespace

std::string clientBinary() {
  // The variable is used only when it is set and not empty, and only for the client.
  if (const char* env = std::getenv("ORVANE_BINARY"); env && *env) return env;
  return base::files::join(buildFolder(), "orvane");
}

std::string serverBinary() { return base::files::join(buildFolder(), "tools/sample-server/orvane-sample-server"); }

}  // namespace apptest
