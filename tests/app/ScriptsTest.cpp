// The developer's scripts as a person meets them on a fresh clone: the help
// of scripts/run before anything is built, one build at a time in a tree,
// and `orvane --check`, which looks without changing anything. Build trees
// here are small hand-written ones, so nothing of the project is rebuilt.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "tests/app/ChildProcess.h"
#include "tests/platform/net/RawHttpServer.h"
#include "tests/support/TestApp.h"

namespace apptest {
namespace {

// A build tree with one step that makes out.txt; `fails` makes every build
// of it fail instead.
void writeTree(const std::string& dir, bool fails = false) {
  ASSERT_TRUE(base::files::createDirectories(dir));
  ASSERT_TRUE(base::files::writeFileAtomically(
      dir + "/build.ninja", fails ? "rule fail\n  command = false\nbuild out.txt: fail\n"
                                  : "rule touch\n  command = touch $out\nbuild out.txt: touch\n"));
}

// Polls standard error until it holds `text` or the time-out passes.
bool waitForError(ChildProcess& p, const std::string& text, double seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (p.err().find(text) == std::string::npos) {
    if (p.waitFor(0) || std::chrono::steady_clock::now() > until) return p.err().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(ScriptsTest, RunAnswersItsHelpAndVersionWithoutABuild) {
  // A tree whose build would fail: the help never starts one.
  testsupport::TempDir dir;
  const std::string tree = dir.path() + "/build";
  writeTree(tree, /*fails=*/true);
  const std::string run = testsupport::sourceDir() + "/scripts/run";
  const std::vector<std::string> env{"ORVANE_BUILD_DIR=" + tree};

  // Not built yet: the script's own help, and the version it is built as.
  auto help = ChildProcess::run({run, "--help"}, "", env);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("--no-build"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("listed here once\nit is built"), std::string::npos) << help.out;
  auto version = ChildProcess::run({run, "--version"}, "", env);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("orvane ", 0), 0u) << version.out;

  // Built: the client as last built answers.
  ASSERT_EQ(::symlink(clientBinary().c_str(), (tree + "/orvane").c_str()), 0);
  help = ChildProcess::run({run, "--help"}, "", env);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("--no-build"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("usage: orvane [options]"), std::string::npos) << help.out;
  version = ChildProcess::run({run, "--version"}, "", env);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, ChildProcess::run({clientBinary(), "--version"}).out);
  EXPECT_FALSE(base::files::exists(tree + "/out.txt"));
}

// The scripts that pass their arguments on (to ninja, to ctest) answer
// --help themselves, with their own usage, and do nothing else: no build,
// no package query.
TEST(ScriptsTest, EachScriptAnswersItsOwnHelp) {
  testsupport::TempDir dir;
  // The tools they would run, each noting that it ran.
  const std::string tools = dir.path() + "/tools";
  ASSERT_TRUE(base::files::createDirectories(tools));
  for (const char* tool : {"ninja", "cmake", "ctest", "dpkg-query", "apt-get", "sudo"})
    ASSERT_TRUE(base::files::writeFileAtomically(tools + "/" + tool,
                                                 "#!/bin/sh\necho \"$0\" >>" + dir.path() + "/ran\nexit 1\n", 0755));
  const std::string inherited = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const std::vector<std::string> env{"ORVANE_BUILD_DIR=" + dir.path() + "/build", "PATH=" + tools + ":" + inherited};
  for (const char* script : {"build", "test", "install-deps"}) {
    for (const char* help : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(script) + " " + help);
      auto r = ChildProcess::run({testsupport::sourceDir() + "/scripts/" + script, help}, "", env);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind("usage: scripts/" + std::string(script), 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_EQ(base::files::readFile(dir.path() + "/ran").value_or(""), "") << "the help ran nothing";
}

TEST(ScriptsTest, ABuildWaitsForAnotherInItsTreeAndIsSilentWithNothingToDo) {
  testsupport::TempDir dir;
  const std::string tree = dir.path() + "/build";
  writeTree(tree);
  const std::vector<std::string> args{testsupport::sourceDir() + "/scripts/build"};
  const std::vector<std::string> env{"ORVANE_BUILD_DIR=" + tree};

  // Another build holds the tree.
  const int held = ::open((tree + "/.build.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ChildProcess waiting(args, env);
  ASSERT_TRUE(waitForError(waiting, "build: another build in " + tree + " is running; waiting for it to finish\n"))
      << waiting.describe() << "\n" << waiting.output();
  EXPECT_FALSE(waiting.waitFor(0.5)) << waiting.output();
  EXPECT_FALSE(base::files::exists(tree + "/out.txt")) << "nothing built while the other build runs";

  ::close(held);
  EXPECT_EQ(waiting.wait(), 0) << waiting.output();
  EXPECT_TRUE(base::files::exists(tree + "/out.txt"));
  EXPECT_NE(waiting.out().find("touch out.txt"), std::string::npos) << waiting.out();

  // Nothing left to do: nothing said.
  auto again = ChildProcess::run(args, "", env);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "");
}

TEST(ScriptsTest, CheckingTheOptionsMakesNoHomeFolder) {
  testsupport::TempDir dir;
  ASSERT_TRUE(base::files::writeFileAtomically(dir.path() + "/a-file", "x"));
  struct Case {
    std::string home;
    int status;
  };
  for (const Case& c : std::vector<Case>{{dir.path() + "/new/home", 0},
                                         {dir.path(), 0},
                                         {dir.path() + "/a-file/home", 2},
                                         {dir.path() + "/a-file", 2}}) {
    SCOPED_TRACE(c.home);
    const bool existed = base::files::exists(c.home);
    auto r = ChildProcess::run({clientBinary(), "--check", "--home", c.home});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.status == 0 ? "" : "orvane: cannot write in the home folder " + c.home + "\n");
    EXPECT_EQ(base::files::exists(c.home), existed);
  }
  EXPECT_FALSE(base::files::exists(dir.path() + "/new"));
}

// A home serves one run of the client at a time: a second run on the home
// of a running one stops with one line naming it, and `orvane --check`
// says the same (a home given relative is the same home); a run that was
// killed leaves the home free.
TEST(ScriptsTest, AHomeServesOneRunOfTheClientAtATime) {
  testsupport::TempDir dir;
  const std::string home = dir.path() + "/home";
  const std::vector<std::string> client{clientBinary(), "--home", home, "--base-url", "http://127.0.0.1:1/tm"};
  ChildProcess first(client);
  first.write("wait 60\n");
  ASSERT_TRUE(first.waitForOutput("> wait 60")) << first.err();
  const std::string line = "orvane: the home folder " + home + " is in use by another run (process " +
                           std::to_string(first.pid()) +
                           "): give this run a home of its own (--home DIR); with --base-url URL it meets that run on "
                           "its server\n";

  auto second = ChildProcess::run(client, "screen\n");
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, line);
  EXPECT_EQ(second.out, "");
  // --check says so with a status of its own, once all it checks is right;
  // a mistake in the options is still found while the home is in use.
  auto check = ChildProcess::run({"sh", "-c", "cd \"$0\" && exec \"$1\" --check --home home", dir.path(), clientBinary()});
  EXPECT_EQ(check.status, 3);
  EXPECT_EQ(check.err, line);
  auto wrong = ChildProcess::run({clientBinary(), "--check", "--home", home, "--set", "colour=blue"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "orvane: unknown setting \"colour\" (--help lists the settings)\n");
  auto noScript = ChildProcess::run({clientBinary(), "--check", "--home", home, "--script", dir.path() + "/none"});
  EXPECT_EQ(noScript.status, 2);
  EXPECT_EQ(noScript.err, "orvane: cannot read the script " + dir.path() + "/none\n");

  first.kill();
  auto next = ChildProcess::run(client, "quit\n");
  EXPECT_EQ(next.status, 0) << next.err;
}

// A FIFO where the home's lock file belongs neither hangs the client nor
// its check: both stop in one line that says what is there.
TEST(ScriptsTest, ALockFileThatIsNotARegularFileStopsTheClientAndItsCheck) {
  testsupport::TempDir dir;
  const std::string home = dir.path() + "/home";
  ASSERT_TRUE(base::files::createDirectories(home));
  ASSERT_EQ(::mkfifo((home + "/run.lock").c_str(), 0600), 0);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
    std::vector<std::string> args{clientBinary(), "--home", home, "--base-url", "http://127.0.0.1:1/tm"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = ChildProcess::run(args, "screen\n");
    EXPECT_EQ(r.status, 2) << extra.size();
    EXPECT_EQ(r.err, "orvane: the lock file " + home +
                         "/run.lock is a FIFO, not a regular file: remove it, and a run makes it afresh\n");
    EXPECT_EQ(r.out, "");
  }
}

// A lock file that is a hard link to a file elsewhere: neither the client
// nor its check writes the process id through it (which truncated the file
// elsewhere), and both say what is there.
TEST(ScriptsTest, ALockFileWithAnotherNameIsRefusedByTheClientAndItsCheck) {
  testsupport::TempDir dir;
  const std::string home = dir.path() + "/home", outside = dir.path() + "/notes.txt";
  ASSERT_TRUE(base::files::createDirectories(home));
  ASSERT_TRUE(base::files::writeFileAtomically(outside, "someone's notes\n"));
  ASSERT_EQ(::link(outside.c_str(), (home + "/run.lock").c_str()), 0);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
    std::vector<std::string> args{clientBinary(), "--home", home, "--base-url", "http://127.0.0.1:1/tm"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = ChildProcess::run(args, "screen\n");
    EXPECT_EQ(r.status, 2) << extra.size();
    EXPECT_EQ(r.err, "orvane: the lock file " + home + "/run.lock is " + base::files::HomeLock::kHardLink +
                         ", not a file of its own: remove it, and a run makes it afresh\n");
    EXPECT_EQ(base::files::readFile(outside), "someone's notes\n");
  }
}

// A lock file that is there but that a run cannot open for writing (one
// made read-only; for root, which writes through permissions, immutable):
// the check says so as the run does, naming the lock file, not the home.
TEST(ScriptsTest, ALockFileTheRunCannotOpenFailsItsCheckAsItFailsTheRun) {
  testsupport::TempDir dir;
  const std::string home = dir.path() + "/home", lock = home + "/run.lock";
  ASSERT_TRUE(base::files::createDirectories(home));
  ASSERT_TRUE(base::files::writeFileAtomically(lock, ""));
  const bool root = ::geteuid() == 0;
  if (root) {
    if (std::system(("chattr +i '" + lock + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "this file system marks no file immutable";
  } else {
    ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
  }
  const std::string why = std::strerror(root ? EPERM : EACCES);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
    std::vector<std::string> args{clientBinary(), "--home", home, "--base-url", "http://127.0.0.1:1/tm"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = ChildProcess::run(args, "screen\n");
    EXPECT_EQ(r.status, 2) << extra.size();
    EXPECT_EQ(r.err, "orvane: cannot open the lock file " + lock + ": " + why + "\n");
    EXPECT_EQ(r.out, "");
  }
  if (root) std::system(("chattr -i '" + lock + "'").c_str());
}

// The start-up figure of scripts/bench runs the client against a sample
// server of its own, never against what answers at the settings' address
// (port 8080: another run's server, when one is up).
TEST(ScriptsTest, TheStartUpBenchmarkAsksOnlyAServerOfItsOwn) {
  using nettest::RawHttpServer;
  RawHttpServer other([](const std::string&) -> std::vector<RawHttpServer::Piece> {
    return {{RawHttpServer::answer(404, "Not Found", {}, "")}};
  });
  // <build>/tools/sample-server/orvane-sample-server
  const std::string build = base::files::parentPath(base::files::parentPath(base::files::parentPath(serverBinary())));
  auto bench = ChildProcess::run({"python3", testsupport::sourceDir() + "/bench/whole_client.py", build, "start"}, "",
                                 {"ORVANE_BENCH_PAIRS=1", "ORVANE_BENCH_RESULTS=", "ORVANE_BASE_URL=" + other.url("/tm")});
  EXPECT_NE(bench.out.find("start to the login screen, shared objects loaded: "), std::string::npos)
      << bench.out << bench.err;
  EXPECT_EQ(other.heads().size(), 0u) << "asked the settings' server: " << other.heads().front();
}

}  // namespace
}  // namespace apptest
