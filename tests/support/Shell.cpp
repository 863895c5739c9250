/*
 * Runs a command through popen and collects everything it writes to standard output in 4 KiB reads
 * until end of file, then reports pclose's status.
 */
#include "tests/support/Shell.h"

#include <cstdio>

namespace testsupport {

std::string runCommand(const std::string& command, int* status) {
  std::string out;
  int result = -1;
  // When popen fails, the answer is empty and `status` receives -1.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    result = pclose(pipe);
  }
  if (status) *status = result;
  return out;
}

}  // namespace testsupport
