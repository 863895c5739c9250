// The client: starts the application on the real clock and hands it to a
// person at the terminal, or to a script (--script FILE). The screen
// description is printed after each change.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Terminal.h"
#include "resources/Scenes.h"

namespace {

const char* kUsage =
    "usage: orvane [options]\n"
    "\n"
    "Runs the client at the terminal: it shows the screen as text and reads\n"
    "commands, from the terminal or from a script.\n"
    "\n"
    "Options:\n"
    "  --script FILE      run the commands of FILE, then leave (exit status 1 when one failed)\n"
    "  --base-url URL     the academy server (setting base_url)\n"
    "  --home DIR         the application's home folder (default: ~/.orvane)\n"
    "  --settings FILE    a settings file in place of the installed one\n"
    "  --set KEY=VALUE    any setting\n"
    "  --help             this text\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> rest;
  base::Settings settings = base::Settings::load(args, &rest);

  std::string script;
  bool help = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--script" && i + 1 < rest.size()) {
      script = rest[++i];
    } else if (a.rfind("--script=", 0) == 0) {
      script = a.substr(9);
    } else {
      std::fprintf(stderr, "orvane: unknown option %s (--help lists them)\n", a.c_str());
      return 2;
    }
  }
  if (help) {
    std::printf("%s%s", kUsage, ui::Terminal::standardHelpText().c_str());
    return 0;
  }

  std::string home = settings.get(base::Settings::kHome);
  if (home.empty()) {
    const char* userHome = std::getenv("HOME");
    home = base::files::join(userHome && *userHome ? userHome : ".", ".orvane");
    settings.set(base::Settings::kHome, home);
  }
  if (!base::files::createDirectories(home)) {
    std::fprintf(stderr, "orvane: cannot make the home folder %s\n", home.c_str());
    return 2;
  }

  std::ifstream scriptFile;
  if (!script.empty()) {
    scriptFile.open(script);
    if (!scriptFile) {
      std::fprintf(stderr, "orvane: cannot read the script %s\n", script.c_str());
      return 2;
    }
  }

  base::AppContext::Options options;
  options.home = home;
  options.virtualClock = false;
  options.settings = settings;
  base::AppContext context(options);

  resources::registerScenes();
  ui::Application::shared().launch(resources::makeApplicationDelegate());

  ui::Terminal terminal(std::cout);
  if (!script.empty()) return terminal.runScript(scriptFile) > 0 ? 1 : 0;
  terminal.runInteractive(std::cin);
  return 0;
}
