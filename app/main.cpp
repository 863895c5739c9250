// The client: starts the application on the real clock and hands it to a
// person at the terminal (line editing, history, Tab completion), to a pipe,
// or to a script (--script FILE). The screen description is printed after
// each change.
//
// A script or a pipe stops at its first failed command (--keep-going runs
// on); lines typed at a prompt all run.
//
// A home folder serves one run at a time: the run locks it before anything
// is written there (base::files::HomeLock), and a second run on it stops.
//
// Exit status: 0; 1 when a command of a script or a pipe failed; 2 for a
// setup error (reported in one line before anything starts: a home another
// run uses among them); 130 when Ctrl-C ended a script or a pipe. --check
// answers 3 (and the line) when all it checks is right but another run uses
// the home: the options and settings can be checked while a run goes on.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/Terminal.h"
#include "resources/Scenes.h"

namespace {

const char* kUsage =
    "usage: orvane [options]\n"
    "\n"
    "Runs the client at the terminal: it shows the screen as text and reads\n"
    "commands, from the terminal, a pipe or a script.\n"
    "\n"
    "Options:\n"
    "  --script FILE      run the commands of FILE, then leave\n"
    "  --keep-going       a script or a pipe goes on after a failed command (by default\n"
    "                     it stops there; either way the exit status is then 1)\n"
    "  --base-url URL     the academy server (setting base_url)\n"
    "  --home DIR         the application's home folder (default: ~/.orvane)\n"
    "  --settings FILE    a settings file in place of the installed one\n"
    "  --set KEY=VALUE    a setting (the keys are listed below)\n"
    "  --log-level LEVEL  error, warning, info or debug: which log lines go to standard\n"
    "                     error (default info; warning when that is a terminal)\n"
    "  --quiet, -q        only warnings and errors (--log-level warning)\n"
    "  --verbose, -v      everything (--log-level debug)\n"
    "  --check            check the options, the settings and the home folder, then leave:\n"
    "                     status 0, 2 on an error, 3 when all is right but another run\n"
    "                     uses the home folder\n"
    "  --version          print the version\n"
    "  --help             this text\n"
    "\n"
    "At a terminal the commands are edited with the arrow keys, Tab completes\n"
    "them and the @names and texts on screen, and the history is kept in\n"
    "<home>/history. One press of Ctrl-C ends one thing: the running command\n"
    "(a wait; the lines typed behind it still run), else an entered line that\n"
    "has not started (it does not run), else the line being typed; Ctrl-D or\n"
    "quit leaves. In a script or a pipe Ctrl-C ends the whole run (exit status\n"
    "130).\n"
    "\n";

// --check's status when all it checks is right but another run uses the home.
constexpr int kHomeInUseOnCheck = 3;

ui::Terminal* gTerminal = nullptr;

void onInterrupt(int) {
  if (gTerminal) gTerminal->interrupt();
}

// One line on standard error, exit status 2: nothing has started yet.
int setupError(const std::string& message) {
  std::fprintf(stderr, "orvane: %s\n", message.c_str());
  return 2;
}

// True when `path` is a folder this user can write in, or could be made as
// one: its nearest existing parent is such a folder. Nothing is created.
bool homeCouldBeMade(const std::string& path) {
  if (base::files::exists(path)) return base::files::isDirectory(path) && base::files::isWritableDirectory(path);
  std::string parent = base::files::parentPath(path);
  while (!parent.empty() && parent != "/" && !base::files::exists(parent)) parent = base::files::parentPath(parent);
  if (parent.empty()) parent = ".";
  return base::files::isDirectory(parent) && access(parent.c_str(), W_OK | X_OK) == 0;
}

// The line for a home another run holds: who, and the way on.
std::string homeInUse(const std::string& home, long holder) {
  return "the home folder " + home + " is in use by another run" +
         (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
         ": give this run a home of its own (--home DIR); with --base-url URL it meets that run on its server";
}

// The line for a home whose lock file's name holds something else.
std::string lockFileNotAFile(const std::string& home, const std::string& what) {
  const bool hardLink = what == base::files::HomeLock::kHardLink;
  return "the lock file " + base::files::join(home, base::files::HomeLock::kFileName) + " is " + what +
         (hardLink ? ", not a file of its own" : ", not a regular file") + ": remove it, and a run makes it afresh";
}

// The line for a lock file that is there but cannot be opened for writing.
std::string lockFileCannotOpen(const std::string& home, int error) {
  return "cannot open the lock file " + base::files::join(home, base::files::HomeLock::kFileName) + ": " +
         std::strerror(error);
}

// The descriptor of the home's lock file that the program starting this one
// locked for it and left open (scripts/run, which locks the home before it
// starts its server), or -1. The variable goes with the reading: nothing
// this run starts takes it for its own.
int handedOverHomeLock() {
  const char* text = std::getenv("ORVANE_HOME_LOCK_FD");
  int fd = -1;
  if (text && *text && std::strspn(text, "0123456789") == std::strlen(text) && std::strlen(text) < 9)
    fd = std::atoi(text);
  unsetenv("ORVANE_HOME_LOCK_FD");
  return fd;
}

std::string settingsList() {
  std::string out = "Settings (--set KEY=VALUE, or ORVANE_<KEY> in the environment):\n ";
  size_t width = 1;
  for (const auto& key : base::Settings::keys()) {
    std::string name = std::string(" ") + key.name;
    if (width + name.size() > 78) {
      out += "\n ";
      width = 1;
    }
    out += name;
    width += name.size();
  }
  return out + "\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      auto commands = ui::Terminal::standardCommands();
      for (auto& c : resources::terminalCommands()) ui::Terminal::addCommand(commands, std::move(c));
      std::printf("%s%s%s", kUsage, settingsList().c_str(), ui::Terminal::helpFor(commands).c_str());
      return 0;
    }
    if (a == "--version") {
      std::printf("orvane %s\n", ORVANE_VERSION);
      return 0;
    }
  }

  // Every setup error is found before anything starts.
  std::vector<std::string> rest;
  base::Settings settings;
  std::string error;
  if (!base::Settings::parse(args, settings, &rest, error)) return setupError(error);

  std::string script;
  bool scripted = false, checkOnly = false, keepGoing = false;
  base::log::Level level = base::log::Level::Info;
  bool levelGiven = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= rest.size()) return false;
      out = rest[++i];
      return true;
    };
    std::string v;
    if (a == "--script") {
      if (!value(script)) return setupError("--script needs a file");
      scripted = true;
    } else if (a.rfind("--script=", 0) == 0) {
      script = a.substr(9);
      scripted = true;
    } else if (a == "--log-level") {
      if (!value(v)) return setupError("--log-level needs a value (error, warning, info or debug)");
      if (!base::log::parseLevel(v, level)) {
        return setupError("unknown log level \"" + v + "\" (error, warning, info or debug)");
      }
      levelGiven = true;
    } else if (a == "--check") {
      checkOnly = true;
    } else if (a == "--keep-going") {
      keepGoing = true;
    } else if (a == "--quiet" || a == "-q") {
      level = base::log::Level::Warning;
      levelGiven = true;
    } else if (a == "--verbose" || a == "-v") {
      level = base::log::Level::Debug;
      levelGiven = true;
    } else {
      return setupError("unknown option " + a + " (--help lists them)");
    }
  }
  // Keys a person types or pastes while the application starts wait for the
  // prompt unechoed: it shows them, a password masked.
  const bool atATerminal = !scripted && !checkOnly && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  ui::EchoHeld echoHeld(atATerminal ? STDIN_FILENO : -1);
  // A person at a terminal reads the screens; the routine log lines would
  // bury them, so there only warnings and errors show unless asked for.
  if (!levelGiven && isatty(STDERR_FILENO)) level = base::log::Level::Warning;
  base::log::setThreshold(level);

  std::string home = settings.get(base::Settings::kHome);
  if (home.empty()) {
    const char* userHome = std::getenv("HOME");
    home = base::files::join(userHome && *userHome ? userHome : ".", ".orvane");
  }
  // Once, here: file addresses made of paths in the home are absolute, and
  // the home stays the same folder whatever the current folder becomes.
  home = base::files::absolutePath(home);
  settings.set(base::Settings::kHome, home);
  // One run at a time on a home: the lock is taken before anything is
  // written there and held until the process ends. --check changes
  // nothing: a home folder still to be made is only looked at, and so is
  // the lock (whether it is in use is told last, with its own status).
  const std::string cannotWrite = "cannot write in the home folder " + home;
  base::files::HomeLock homeLock;
  base::files::HomeLock::Look look;
  const int handedOver = handedOverHomeLock();
  if (checkOnly) {
    if (!homeCouldBeMade(home)) return setupError(cannotWrite);
    look = base::files::HomeLock::look(home);
    if (!look.notAFile.empty()) return setupError(lockFileNotAFile(home, look.notAFile));
    if (look.cannotOpen != 0) return setupError(lockFileCannotOpen(home, look.cannotOpen));
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    homeLock = base::files::HomeLock::take(home, handedOver);
    if (!homeLock.notAFile().empty()) return setupError(lockFileNotAFile(home, homeLock.notAFile()));
    if (!homeLock.held() && homeLock.error() == EWOULDBLOCK) return setupError(homeInUse(home, homeLock.holder()));
    if (!homeLock.held() && homeLock.error() != ENOENT && base::files::isWritableDirectory(home))
      return setupError(lockFileCannotOpen(home, homeLock.error()));
    if (!homeLock.held() || !base::files::isWritableDirectory(home)) return setupError(cannotWrite);
  }

  std::ifstream scriptFile;
  if (scripted) {
    if (script.empty()) return setupError("--script needs a file");
    if (base::files::isDirectory(script)) return setupError("the script " + script + " is a folder");
    scriptFile.open(script);
    if (!scriptFile) return setupError("cannot read the script " + script);
  }
  if (checkOnly) {
    if (!look.inUse) return 0;
    // The same line as a run turned away, with a status of its own.
    setupError(homeInUse(home, look.holder));
    return kHomeInUseOnCheck;
  }

  base::AppContext::Options options;
  options.home = home;
  options.virtualClock = false;
  options.settings = settings;
  base::AppContext context(options);

  resources::registerScenes();
  ui::Application::shared().launch(resources::makeApplicationDelegate());

  ui::Terminal terminal(std::cout);
  for (auto& c : resources::terminalCommands()) terminal.addCommand(std::move(c));
  terminal.keepGoing = keepGoing;
  for (const auto& target : resources::passwordFieldTargets()) terminal.secretTargets.insert(target);
  for (const auto& target : resources::plainFieldTargets()) terminal.plainTargets.insert(target);
  gTerminal = &terminal;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  int status = 0;
  if (scripted) {
    status = terminal.runScript(scriptFile) > 0 ? 1 : 0;
  } else if (atATerminal) {
    ui::LineEditor editor("orvane> ", base::files::join(home, "history"));
    // Log lines that reach the terminal go above the prompt.
    if (isatty(STDERR_FILENO)) base::log::setWriter([&terminal](const std::string& line) { terminal.printLater(line); });
    terminal.runEditor(editor);
    base::log::setWriter(nullptr);
  } else {
    status = terminal.runInteractive(std::cin) > 0 ? 1 : 0;
  }
  if (terminal.interrupted()) status = 130;
  if (const auto& stop = terminal.stoppedAt()) {
    std::fprintf(stderr, "orvane: stopped at line %zu (%s): %s\n", stop->number,
                 base::strings::printable(stop->line).c_str(), base::strings::printable(stop->reason).c_str());
  }
  signal(SIGINT, SIG_DFL);
  gTerminal = nullptr;
  return status;
}
