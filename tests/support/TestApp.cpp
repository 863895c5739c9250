/*
 * Builds the shared test fixture and waits for background work to settle. TestApp starts the
 * sample server first so that makeContext can point the base URL setting at it, and it tears down
 * in reverse: the context, then the server. waitForRest alternates two steps until both find
 * nothing under way: it runs the main loop until no origin-tagged work remains, then drains what
 * finished units posted.
 */
#include "tests/support/TestApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "SampleServer.h"
#include "platform/base/Files.h"

#ifndef ORVANE_SOURCE_DIR
// The fallback when the build defines no source root: the current folder.
#define ORVANE_SOURCE_DIR "."
#endif

namespace testsupport {

std::string sourceDir() {
  // A non-empty environment variable overrides the root compiled in.
  if (const char* env = std::getenv("ORVANE_SOURCE_DIR"); env && *env) return env;
  return ORVANE_SOURCE_DIR;
}

std::string fixturePath(const std::string& relative) { return sourceDir() + "/tests/fixtures/" + relative; }

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string templ = base + "/orvane-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer ending in a null
  // character.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return;
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    // The error_code form keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
}

std::unique_ptr<base::AppContext> bareContext(const std::string& home) {
  base::AppContext::Options o;
  o.home = home;
  o.virtualClock = true;
  o.settings = base::Settings();
  return std::make_unique<base::AppContext>(std::move(o));
}

bool workUnderWay() {
  // The filter accepts every origin, so work from any screen or from the test counts.
  return base::originWorkUnderWay([](base::Origin) { return true; }, base::OriginWork::Elsewhere);
}

bool waitForRest(base::RunLoop& loop, double limit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  for (;;) {
    // Time left of the whole limit, clamped at zero so a later pass still makes one check instead
    // of getting a negative wait.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (!loop.runUntil([] { return !workUnderWay(); }, left > 0 ? left : 0)) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", limit);
      ADD_FAILURE() << "the work under way (a request in flight, or a unit on the pool or a serial queue) has not "
                       "come to rest after "
                    << seconds << " s; a test that keeps a transfer going on purpose waits on its own condition";
      return false;
    }
    // A unit that ended after the loop's last turn may have posted its
    // result for now; running that may send the next request.
    loop.drain();
    if (!workUnderWay()) return true;
  }
}

TestApp::TestApp() : TestApp(Options{}) {}

TestApp::TestApp(Options options) : options_(options) {
  if (options_.withServer) {
    sample::Server::Options server;
    server.dataDir = options_.serverData;
    server_ = std::make_unique<sample::Server>(server);
    if (!server_->start()) ADD_FAILURE() << "the sample server did not start: " << server_->startError();
  }
  makeContext();
}

TestApp::~TestApp() {
  // The context ends before the server stops.
  ctx_.reset();
  if (server_) server_->stop();
}

sample::Server& TestApp::server() {
  if (!server_) {
    ADD_FAILURE() << "this TestApp runs without a server";
    // server() returns a reference, so a fixture without a server cannot go on after the failure
    // is recorded.
    std::abort();
  }
  return *server_;
}

std::string TestApp::baseUrl() const { return ctx_->settings().baseUrl(); }

void TestApp::makeContext() {
  base::AppContext::Options o;
  o.home = home();
  o.virtualClock = options_.virtualClock;
  o.settings = base::Settings::load();
  // Settings come from Settings::load(), with only the base URL replaced by the running server's
  // address.
  if (server_) o.settings.set(base::Settings::kBaseUrl, server_->baseUrl());
  ctx_ = std::make_unique<base::AppContext>(std::move(o));
}

void TestApp::restart() {
  // The old context ends before the new one opens the same home, so two contexts never use it at
  // the same time.
  ctx_.reset();
  makeContext();
}

}  // namespace testsupport
