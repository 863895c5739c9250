// The client's entry point. The terminal presentation arrives with the
// toolkit; until then this shows the settings it would run with.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Settings.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> rest;
  base::Settings settings = base::Settings::load(args, &rest);
  for (const auto& a : rest) {
    if (a == "--help" || a == "-h") {
      std::printf("usage: orvane [--base-url URL] [--home DIR] [--settings FILE] [--set key=value]\n");
      return 0;
    }
  }
  std::printf("%s", settings.describe().c_str());
  return 0;
}
