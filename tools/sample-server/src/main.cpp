// orvane-sample-server: the sample academy server as a process.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SampleServer.h"
#include "platform/base/Files.h"

namespace {

// Writes the help text to the given stream; main sends it to standard output for --help or -h and
// then exits with 0.
void usage(std::ostream& out) {
  out << "usage: orvane-sample-server [options]\n"
         "Serves the sample academy's device interface and course files until\n"
         "interrupted (SIGINT or SIGTERM).\n"
         "\n"
         "  --port N          port to listen on (default 0: any free port)\n"
         "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
         "  --data DIR        demo data folder (default: the installed one, else the source tree's)\n"
         "  --base-path PATH  path every address starts with (default /tm)\n"
         "  --rate ROUTE=N    send the answers of ROUTE (an action such as \"login\",\n"
         "                    or a path below the base path such as \"/course/\") at\n"
         "                    most N bytes a second; may be given several times\n"
         "  --without ROUTE=KEY  leave the member KEY out of the JSON answers of\n"
         "                    ROUTE (\"course!elective=user_course_id\": an elect\n"
         "                    taken without its enrolment id); may be given\n"
         "                    several times\n"
         "  --delay ROUTE=SECONDS  wait that long before acting on each request of\n"
         "                    ROUTE and answering it: a server still at work when\n"
         "                    the client's time-out fires; may be given several times\n"
         "  --cut-after-acting ROUTE  act on each request of ROUTE (\"course!elective\",\n"
         "                    \"chat!submit\"...) as usual, then close the connection\n"
         "                    with no answer at all: an answer lost on the way;\n"
         "                    may be given several times\n"
         "  --journal FILE    keep the server's state (elections, comments, notes,\n"
         "                    chat...) in FILE across restarts: the requests stored\n"
         "                    there are replayed at start, and new ones appended\n"
         "  --hostile KIND    misbehave on purpose, to try the client against\n"
         "                    outside data at its worst; may be given several\n"
         "                    times. KIND: deep-json (answers nested 100000\n"
         "                    levels deep), huge-numbers (caption times of 10^15\n"
         "                    hours), zip-bomb (every course .zip is 1 GiB of\n"
         "                    zeros), changing-file (course files change between\n"
         "                    two requests), silent (nothing is ever answered)\n"
         "  --version         print the version\n"
         "  --help            show this text\n"
         "\n"
         "Once listening it prints \"sample server listening on URL\", where URL is\n"
         "the base address to give the client, then the demo data folder it serves.\n";
}

// Accepts only a whole base-10 number from 0 to 65535. Text with anything after the number, such
// as "8080x", leaves end on the 'x' and fails. On failure port keeps its earlier value.
bool parsePort(const std::string& text, int& port) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 65535) return false;
  port = static_cast<int>(v);
  return true;
}

}  // namespace

// "ROUTE=N" with N > 0.
bool parseRate(const std::string& text, std::string& route, long& rate) {
  // Splits at the last '=', so the route may itself contain '='. For example, "/course/=2048"
  // gives route "/course/" and rate 2048. A leading '=' would leave an empty route and is refused.
  auto eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  char* end = nullptr;
  const std::string number = text.substr(eq + 1);
  long v = std::strtol(number.c_str(), &end, 10);
  // Rejects a missing number, trailing characters and any rate of zero or below. On failure route
  // and rate are left untouched.
  if (number.empty() || *end != '\0' || v <= 0) return false;
  route = text.substr(0, eq);
  rate = v;
  return true;
}

// Reads every option first, then checks the data folder and the journal, starts the server and
// blocks until a stop signal. Usage and setup errors exit with 2 and a failed start exits with 1.
int main(int argc, char** argv) {
  sample::Server::Options options;
  // Keyed by route, so several flags for one route merge into a single Control. For example,
  // "--rate login=100 --delay login=2" yields one entry holding both values.
  std::map<std::string, sample::Control> controls;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    }
    if (arg == "--version") {
      std::cout << "orvane-sample-server " << ORVANE_VERSION << "\n";
      return 0;
    }
    // Every option that gets past this check takes a value. An unknown word is therefore refused
    // before it could swallow the next argument.
    if (arg != "--port" && arg != "--host" && arg != "--data" && arg != "--base-path" && arg != "--rate" &&
        arg != "--without" && arg != "--journal" && arg != "--hostile" && arg != "--cut-after-acting" &&
        arg != "--delay") {
      std::cerr << "orvane-sample-server: unknown option " << arg << " (--help lists them)\n";
      return 2;
    }
    if (i + 1 >= argc) {
      std::cerr << "orvane-sample-server: " << arg << " needs a value\n";
      return 2;
    }
    // The pre-increment consumes the value, so the loop's own increment moves on to the next
    // option.
    std::string value = argv[++i];
    if (arg == "--port") {
      if (!parsePort(value, options.port)) {
        std::cerr << "orvane-sample-server: bad port " << value << "\n";
        return 2;
      }
    } else if (arg == "--host") {
      options.host = value;
    } else if (arg == "--hostile") {
      // A repeated kind is appended again, not merged with the earlier one.
      static const std::vector<std::string> kKinds = {"deep-json", "huge-numbers", "zip-bomb", "changing-file",
                                                      "silent"};
      if (std::find(kKinds.begin(), kKinds.end(), value) == kKinds.end()) {
        std::cerr << "orvane-sample-server: unknown hostile kind " << value << "\n";
        return 2;
      }
      options.hostile.push_back(value);
    } else if (arg == "--rate") {
      std::string route;
      long rate = 0;
      if (!parseRate(value, route, rate)) {
        std::cerr << "orvane-sample-server: bad rate " << value << " (ROUTE=BYTES_PER_SECOND)\n";
        return 2;
      }
      // A later --rate for the same route overwrites the earlier rate but keeps that route's other
      // settings.
      controls[route].bytesPerSecond = rate;
    } else if (arg == "--delay") {
      const auto eq = value.rfind('=');
      char* end = nullptr;
      // The npos guard keeps the pointer arithmetic inside the string. For "login=", strtod
      // converts nothing and returns 0, and the seconds > 0 test then refuses it.
      const double seconds = eq == std::string::npos ? 0 : std::strtod(value.c_str() + eq + 1, &end);
      // The negated comparison also refuses NaN. Accepted values lie in (0, 3600]; "login=0.5"
      // passes and "login=4000" fails.
      if (eq == std::string::npos || eq == 0 || !end || *end != '\0' || !(seconds > 0) || seconds > 3600) {
        std::cerr << "orvane-sample-server: bad delay " << value << " (ROUTE=SECONDS)\n";
        return 2;
      }
      controls[value.substr(0, eq)].delaySeconds = seconds;
    } else if (arg == "--without") {
      // Splits at the first '=', unlike --rate and --delay, so here the key may contain '=' but
      // the route may not. An empty route or an empty key is refused.
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
        std::cerr << "orvane-sample-server: bad member " << value << " (ROUTE=KEY)\n";
        return 2;
      }
      // Keys accumulate, so one route can drop several members.
      controls[value.substr(0, eq)].withoutKeys.push_back(value.substr(eq + 1));
    } else if (arg == "--cut-after-acting") {
      if (value.empty()) {
        std::cerr << "orvane-sample-server: --cut-after-acting needs a route\n";
        return 2;
      }
      controls[value].actThenCut = true;
    } else if (arg == "--journal") {
      options.journalPath = value;
    } else if (arg == "--data") {
      options.dataDir = value;
    } else {
      // Reached only for --base-path, since the check above admits no other option that is not
      // handled earlier.
      options.basePath = value;
    }
  }

  // Block the signals before any server thread exists, so that only sigwait
  // below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sample::Server server(options);
  // Checks the folder the server itself reports, which is not necessarily options.dataDir, since
  // --data may be absent.
  if (!base::files::isFile(base::files::join(server.dataDir(), "demo.json"))) {
    std::cerr << "orvane-sample-server: no demo data in " << server.dataDir() << " (demo.json is missing)\n";
    return 2;
  }
  // Controls are handed over before start, so the first request already sees them.
  for (const auto& [route, control] : controls) server.setControl(route, control);
  if (!options.journalPath.empty()) {
    // Append mode creates a missing file and leaves an existing journal intact. An unwritable path
    // is therefore reported before anything starts listening.
    std::FILE* journal = std::fopen(options.journalPath.c_str(), "a");
    if (!journal) {
      std::cerr << "orvane-sample-server: cannot write the journal " << options.journalPath << "\n";
      return 2;
    }
    std::fclose(journal);
  }
  if (!server.start()) {
    std::cerr << "orvane-sample-server: " << server.startError() << "\n";
    return 1;
  }
  // std::endl flushes the output, so a process reading this output gets the URL as soon as the
  // server listens.
  std::cout << "sample server listening on " << server.baseUrl() << "\n"
            << "demo data from " << server.dataDir() << std::endl;

  int received = 0;
  // Returns on SIGINT or SIGTERM alike. Either signal leads to the same stop and an exit status of
  // 0.
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
