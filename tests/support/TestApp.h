#pragma once
// The shared test fixture: a fresh application context in a temporary home,
// on the virtual clock, with the sample server running in process on an
// ephemeral port and the context's base address pointing at it.
//
//   class LoginTest : public TestAppTest {};
//   TEST_F(LoginTest, ShowsSpinner) {
//     app().loop().runFor(1.0);
//     ASSERT_TRUE(app().loop().runUntil([&] { return done; }));
//     waitForNetwork();   // every answer asked for meanwhile has come
//   }
//
// Waits are for events, never for a stretch of real time: a loaded machine
// answers late. The home folder is removed when the fixture ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/AppContext.h"
#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"

namespace sample {
class Server;
}

namespace testsupport {

// Root of the source tree (fixtures live in tests/fixtures/).
std::string sourceDir();
std::string fixturePath(const std::string& relative);

// A bare context on `home`: no server, the virtual clock and the built-in
// settings (none read from a file or the environment). Making a second one
// on the same home is what a restart of the client sees.
std::unique_ptr<base::AppContext> bareContext(const std::string& home);

// A temporary folder removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class TestApp {
 public:
  struct Options {
    bool withServer = true;
    bool virtualClock = true;
    // The home folder, which the test owns; empty: a temporary one, removed
    // when the fixture ends.
    std::string home = {};
    // The sample server's data folder; empty: the demo data.
    std::string serverData = {};
  };
  TestApp();
  explicit TestApp(Options options);
  ~TestApp();

  base::AppContext& ctx() { return *ctx_; }
  base::RunLoop& loop() { return ctx_->mainLoop(); }
  sample::Server& server();
  const std::string& home() const { return options_.home.empty() ? home_.path() : options_.home; }
  std::string baseUrl() const;

  // Ends the context and makes a new one on the same home (a restart of the
  // client); the server keeps running with its state.
  void restart();

 private:
  void makeContext();
  Options options_;
  TempDir home_;
  std::unique_ptr<sample::Server> server_;
  std::unique_ptr<base::AppContext> ctx_;
};

// How long a wait for work under way gives it, in real seconds: far more
// than a local answer takes on a loaded machine, well below the suite's
// time-out. A wait that runs out fails the test.
inline constexpr double kRestLimit = 20.0;

// Makes the work the test itself sets going on its own thread (a tap, a call
// into the client, a timer's step the clock lets run) carry the test as its
// origin, as a screen's work carries the screen (base::Origin), so that
// waitForRest() sees it. One per test, on the test's thread, living as long
// as the test (a fixture member).
class TestOrigin {
 public:
  TestOrigin() : scope_(this) {}

 private:
  base::OriginScope scope_;
};

// True while work that carries an origin is under way away from the main
// loop: a request in flight (not a queued download, not a picture: those
// run on without anyone waiting) until its callback has run, or a unit on
// the pool or a serial queue until it has run.
bool workUnderWay();

// Runs the loop without moving a virtual clock until the work under way has
// come to rest: the requests in flight have answered, their callbacks and
// the units on other threads have run, and so has what those posted for
// now, including the requests that started in turn. Work posted for later
// waits for the clock. Fails the test (false) when that has not happened
// after `limit` real seconds. Sees only work that carries an origin: a
// screen's, or the test's own (TestOrigin).
bool waitForRest(base::RunLoop& loop, double limit = kRestLimit);

// GoogleTest fixture owning one TestApp per test; the test is the origin of
// what it sets going (TestOrigin).
class TestAppTest : public ::testing::Test {
 protected:
  TestApp& app() { return *app_; }
  void SetUp() override { app_ = std::make_unique<TestApp>(appOptions()); }
  // The options of the fixture's TestApp (a fixture that needs other demo
  // data gives its folder here).
  virtual TestApp::Options appOptions() { return {}; }
  void TearDown() override { app_.reset(); }

  // Lets the answers to the requests under way arrive, the clock standing
  // (waitForRest).
  bool waitForNetwork() { return waitForRest(app().loop()); }

 private:
  TestOrigin origin_;
  std::unique_ptr<TestApp> app_;
};

}  // namespace testsupport
