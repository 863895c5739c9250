// The terminal client end to end: the built `orvane` program run with a
// script, as a person would run it.
//
// The program is found through ORVANE_BINARY when set, else next to the
// test program's folder (<build>/orvane beside <build>/tests/test_app).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "tests/support/TestApp.h"

namespace {

std::string orvaneBinary() {
  if (const char* env = std::getenv("ORVANE_BINARY"); env && *env) return env;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "orvane";
  self[n] = '\0';
  std::string dir = base::files::parentPath(self);
  for (const std::string& candidate : {base::files::join(base::files::parentPath(dir), "orvane"),
                                       base::files::join(dir, "orvane")}) {
    if (base::files::isFile(candidate)) return candidate;
  }
  return base::files::join(base::files::parentPath(dir), "orvane");
}

struct ProcessResult {
  int status = -1;
  std::string output;
};

// Runs the program with the arguments, stdout and stderr together, stdin
// from /dev/null; gives up after 60 s.
ProcessResult run(const std::vector<std::string>& args) {
  ProcessResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class OrvaneScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary = orvaneBinary();
    ASSERT_TRUE(base::files::isFile(binary)) << "build the orvane program first (looked for " << binary << ")";
  }
  std::string binary;
  testsupport::TempDir dir;
};

TEST_F(OrvaneScriptTest, HelpListsTheOptionsAndCommands) {
  ProcessResult r = run({binary, "--help"});
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* word : {"--script", "--base-url", "--home", "tap", "type", "back", "alert", "tab", "scroll", "pull",
                           "network wifi|cellular|none", "background", "foreground", "wait", "screen", "help", "quit"}) {
    EXPECT_NE(r.output.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(run({binary, "--frobnicate"}).status, 2);
  EXPECT_EQ(run({binary, "--home", dir.path() + "/h", "--script", dir.path() + "/missing.txt"}).status, 2);
}

TEST_F(OrvaneScriptTest, ScriptRunsEachCommandAndShowsTheScreen) {
  testsupport::TestApp app;  // the sample server for the base address
  std::string script = dir.path() + "/script.txt";
  ASSERT_TRUE(base::files::writeFileAtomically(script,
                                               "# a comment\n"
                                               "screen\n"
                                               "network none\n"
                                               "network cellular\n"
                                               "network wifi\n"
                                               "wait 0.2\n"
                                               "background\n"
                                               "foreground\n"
                                               "tap \"no such thing anywhere\"\n"
                                               "network sideways\n"
                                               "quit\n"
                                               "screen\n"));
  std::string home = dir.path() + "/home";
  ProcessResult r = run({binary, "--home", home, "--base-url", app.baseUrl(), "--script", script});
  EXPECT_EQ(r.status, 1) << "two commands failed\n" << r.output;
  const std::string& out = r.output;
  EXPECT_EQ(out.rfind("--- screen ---\n", 0), 0u) << out;
  // In order (log lines of the client may come between them).
  size_t at = 0;
  for (const char* line : {"> network cellular\n", "> network wifi\n", "> wait 0.2\n", "> background\n",
                           "> foreground\n"}) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << out;
  }
  EXPECT_NE(out.find("> tap \"no such thing anywhere\"\n! nothing on screen matches \"no such thing anywhere\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("! network wifi, cellular or none"), std::string::npos) << out;
  EXPECT_EQ(out.find("> # a comment"), std::string::npos) << "comments are not commands";
  EXPECT_EQ(out.find("> screen", out.find("> quit")), std::string::npos) << "nothing runs after quit";
  EXPECT_TRUE(base::files::isDirectory(home)) << "the home folder is made";
}

}  // namespace
