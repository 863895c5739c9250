#pragma once
// The shared test fixture: a fresh application context in a temporary home,
// on the virtual clock, with the sample server running in process on an
// ephemeral port and the context's base address pointing at it.
//
//   class LoginTest : public TestAppTest {};
//   TEST_F(LoginTest, ShowsSpinner) {
//     app().loop().runFor(1.0);
//     ASSERT_TRUE(app().loop().runUntil([&] { return done; }));
//   }
//
// The home folder is removed when the fixture ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/AppContext.h"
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
  };
  TestApp();
  explicit TestApp(Options options);
  ~TestApp();

  base::AppContext& ctx() { return *ctx_; }
  base::RunLoop& loop() { return ctx_->mainLoop(); }
  sample::Server& server();
  const std::string& home() const { return home_.path(); }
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

// GoogleTest fixture owning one TestApp per test.
class TestAppTest : public ::testing::Test {
 protected:
  TestApp& app() { return *app_; }
  void SetUp() override { app_ = std::make_unique<TestApp>(); }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<TestApp> app_;
};

}  // namespace testsupport
