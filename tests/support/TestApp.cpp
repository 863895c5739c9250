#include "tests/support/TestApp.h"

#include <cstdlib>
#include <filesystem>

#include "SampleServer.h"
#include "platform/base/Files.h"

#ifndef ORVANE_SOURCE_DIR
#define ORVANE_SOURCE_DIR "."
#endif

namespace testsupport {

std::string sourceDir() {
  if (const char* env = std::getenv("ORVANE_SOURCE_DIR"); env && *env) return env;
  return ORVANE_SOURCE_DIR;
}

std::string fixturePath(const std::string& relative) { return sourceDir() + "/tests/fixtures/" + relative; }

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string templ = base + "/orvane-test-XXXXXX";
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

TestApp::TestApp() : TestApp(Options{}) {}

TestApp::TestApp(Options options) : options_(options) {
  if (options_.withServer) {
    server_ = std::make_unique<sample::Server>();
    if (!server_->start()) ADD_FAILURE() << "the sample server did not start";
  }
  makeContext();
}

TestApp::~TestApp() {
  ctx_.reset();
  if (server_) server_->stop();
}

sample::Server& TestApp::server() {
  if (!server_) {
    ADD_FAILURE() << "this TestApp runs without a server";
    std::abort();
  }
  return *server_;
}

std::string TestApp::baseUrl() const { return ctx_->settings().baseUrl(); }

void TestApp::makeContext() {
  base::AppContext::Options o;
  o.home = home_.path();
  o.virtualClock = options_.virtualClock;
  o.settings = base::Settings::load();
  if (server_) o.settings.set(base::Settings::kBaseUrl, server_->baseUrl());
  ctx_ = std::make_unique<base::AppContext>(std::move(o));
}

void TestApp::restart() {
  ctx_.reset();
  makeContext();
}

}  // namespace testsupport
