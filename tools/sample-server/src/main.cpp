// orvane-sample-server: the sample academy server as a process.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "SampleServer.h"

namespace {

void usage(std::ostream& out) {
  out << "usage: orvane-sample-server [options]\n"
         "Serves the sample academy's device interface and course files until\n"
         "interrupted (SIGINT or SIGTERM).\n"
         "\n"
         "  --port N          port to listen on (default 0: any free port)\n"
         "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
         "  --data DIR        demo data folder (default: the one in the source tree)\n"
         "  --base-path PATH  path every address starts with (default /tm)\n"
         "  --help            show this text\n"
         "\n"
         "Once listening it prints one line, \"sample server listening on URL\",\n"
         "where URL is the base address to give the client.\n";
}

bool parsePort(const std::string& text, int& port) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 65535) return false;
  port = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sample::Server::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    }
    if (i + 1 >= argc || (arg != "--port" && arg != "--host" && arg != "--data" && arg != "--base-path")) {
      std::cerr << "orvane-sample-server: " << (i + 1 >= argc ? "missing value for " : "unknown option ") << arg
                << "\n";
      usage(std::cerr);
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--port") {
      if (!parsePort(value, options.port)) {
        std::cerr << "orvane-sample-server: bad port " << value << "\n";
        return 2;
      }
    } else if (arg == "--host") {
      options.host = value;
    } else if (arg == "--data") {
      options.dataDir = value;
    } else {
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
  if (!server.start()) {
    std::cerr << "orvane-sample-server: cannot listen on " << options.host << " port " << options.port << "\n";
    return 1;
  }
  std::cout << "sample server listening on " << server.baseUrl() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
