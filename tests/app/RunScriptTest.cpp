// scripts/run as a person uses it: the programs as built, the server it
// starts (or joins), the journal that keeps that server's state in the home
// folder from one run to the next.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "tests/app/ChildProcess.h"
#include "tests/support/TestApp.h"

namespace apptest {
namespace {

const char* kSignIn = "type @userName zhangwei\ntype @password demo1234\ntap 登录\nwait 2\nquit\n";

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { home = dir.path() + "/home"; }
  // scripts/run with its options and the client's; the port it tries first
  // is any free one unless told, so that a test never holds 8080.
  std::vector<std::string> args(std::vector<std::string> extra, const std::string& homeDir = "") const {
    std::vector<std::string> all{testsupport::sourceDir() + "/scripts/run", "--no-build", "--home",
                                 homeDir.empty() ? home : homeDir};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  std::vector<std::string> env(const std::string& port = "0") const {
    return {std::string("ORVANE_BUILD_DIR=") + ORVANE_BUILD_DIR, "ORVANE_RUN_LOG=" + dir.path() + "/client.log",
            "ORVANE_RUN_PORT=" + port, "ORVANE_SERVER_ARGS="};
  }
  ChildProcess::Result run(const std::string& input, std::vector<std::string> extra = {}) const {
    return ChildProcess::run(args(std::move(extra)), input, env());
  }
  std::string journalText() const { return base::files::readFile(home + "/sample-server.journal").value_or(""); }

  testsupport::TempDir dir;
  std::string home;
};

TEST_F(RunScriptTest, TheServerStateIsKeptInTheHomeUntilAskedToStartOver) {
  auto first = run(kSignIn);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("kept in " + home + "/sample-server.journal (none yet)"), std::string::npos) << first.err;
  const std::string kept = journalText();
  EXPECT_NE(kept.find("login"), std::string::npos) << "the sign-in reached the journal: " << kept;

  // The next run's server starts from what the first one was told.
  auto second = run("quit\n");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(std::regex_search(second.err, std::regex(R"(sample-server\.journal \([1-9][0-9]* requests so far\))")))
      << second.err;
  EXPECT_EQ(journalText().substr(0, kept.size()), kept);

  // A server that still writes the journal (one an earlier run left
  // running) keeps it: this run's server keeps nothing.
  {
    const int held = ::open((home + "/sample-server.journal").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string before = journalText();
    auto beside = run("wait 2\nquit\n");
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_NE(beside.err.find("Another server writes the journal " + home + "/sample-server.journal"),
              std::string::npos)
        << beside.err;
    EXPECT_EQ(journalText(), before);
    ::close(held);
  }

  auto fresh = run("quit\n", {"--fresh"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_NE(fresh.err.find("(none yet)"), std::string::npos) << fresh.err;
  EXPECT_EQ(journalText().find("login"), std::string::npos) << journalText();

  // One request kept is one request.
  ASSERT_TRUE(base::files::writeFileAtomically(home + "/sample-server.journal", kept.substr(0, kept.find('\n') + 1)));
  auto one = run("quit\n");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.err.find("sample-server.journal (1 request so far)"), std::string::npos) << one.err;
}

TEST_F(RunScriptTest, TheLastRunsLogIsKeptBesideTheNewOne) {
  const std::string log = dir.path() + "/client.log";
  auto first = run(kSignIn);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string firstLog = base::files::readFile(log).value_or("");
  ASSERT_NE(firstLog.find("version_check"), std::string::npos) << firstLog;

  auto second = run("quit\n");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(base::files::readFile(log + ".1").value_or(""), firstLog);
  const std::string secondLog = base::files::readFile(log).value_or("");
  EXPECT_NE(secondLog, firstLog) << "a new log each run";
}

TEST_F(RunScriptTest, AMistakeInTheClientsOptionsIsOneLineBeforeAnyServerStarts) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {{"--set", "colour=blue"}, "orvane: unknown setting \"colour\" (--help lists the settings)\n"},
           {{"--script", dir.path() + "/none.txt"}, "orvane: cannot read the script " + dir.path() + "/none.txt\n"},
           {{"--base-url", "http://127.0.0.1:1/tm", "--log-level", "loud"},
            "orvane: unknown log level \"loud\" (error, warning, info or debug)\n"}}) {
    SCOPED_TRACE(c.args.front());
    auto r = run("quit\n", c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(base::files::exists(home + "/sample-server.journal")) << "no server started";
  }
}

// The programs a run started (its children, by name), each with whether it
// holds a descriptor of the file.
std::map<std::string, bool> childrenHolding(pid_t run, const std::string& file) {
  std::map<std::string, bool> children;
  const std::string list =
      base::files::readFile("/proc/" + std::to_string(run) + "/task/" + std::to_string(run) + "/children").value_or("");
  std::istringstream pids(list);
  for (std::string pid; pids >> pid;) {
    std::string name = base::files::readFile("/proc/" + pid + "/comm").value_or("?");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    bool holds = false;
    for (const auto& fd : base::files::listDirectory("/proc/" + pid + "/fd")) {
      std::error_code ec;
      holds = holds || std::filesystem::read_symlink("/proc/" + pid + "/fd/" + fd, ec).string() == file;
    }
    children[name] = holds;
  }
  return children;
}

// A home serves one run at a time: a second run on it stops at once, with
// one line naming the first run's client, before it starts a server or
// writes anything; the first run holds the home to its end, and a run that
// was killed leaves it free.
TEST_F(RunScriptTest, ASecondRunOnTheSameHomeStopsBeforeItsServerStarts) {
  ChildProcess first(args({}), env());
  first.write("wait 60\n");
  ASSERT_TRUE(first.waitForOutput("> wait 60")) << first.err();
  // The lock passed to the client; the server has none, so one that
  // outlives its run holds no home.
  EXPECT_EQ(childrenHolding(first.pid(), home + "/run.lock"),
            (std::map<std::string, bool>{{"orvane", true}, {"orvane-sample-s", false}}));
  const std::string journal = journalText();
  const std::string log = base::files::readFile(dir.path() + "/client.log").value_or("");

  auto second = ChildProcess::run(args({}), kSignIn, {std::string("ORVANE_BUILD_DIR=") + ORVANE_BUILD_DIR,
                                                      "ORVANE_RUN_LOG=" + dir.path() + "/second.log",
                                                      "ORVANE_RUN_PORT=0", "ORVANE_SERVER_ARGS="});
  EXPECT_EQ(second.status, 2);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(second.err, m,
                               std::regex("orvane: the home folder " + home +
                                          " is in use by another run \\(process ([0-9]+)\\): give this run a home "
                                          "of its own \\(--home DIR\\); with --base-url URL it meets that run "
                                          "on its server\n")))
      << second.err;
  EXPECT_EQ(second.out, "");
  // The process named is the first run's client.
  const std::string named = m[1].str();
  const std::string stat = base::files::readFile("/proc/" + named + "/stat").value_or("");
  const size_t close = stat.rfind(')');
  ASSERT_NE(close, std::string::npos) << "no process " << named;
  EXPECT_EQ(std::stol(stat.substr(close + 4)), static_cast<long>(first.pid())) << stat;
  EXPECT_EQ(journalText(), journal) << "the second run's server wrote the journal";
  EXPECT_FALSE(base::files::exists(dir.path() + "/second.log")) << "the second run got as far as its client";
  EXPECT_EQ(base::files::readFile(dir.path() + "/client.log").value_or(""), log);

  // The first run's client killed: the run says so in one line of its own
  // (not the shell's note with the client's command line), and the home is
  // free for the next run.
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(named)), SIGKILL), 0);
  EXPECT_EQ(first.wait(), 128 + SIGKILL);
  EXPECT_NE(first.err().find("\nrun: the client was ended by signal KILL (status 137); its log: " + dir.path() +
                             "/client.log\n"),
            std::string::npos)
      << first.err();
  EXPECT_EQ(first.err().find("Killed"), std::string::npos) << first.err();
  auto next = run("quit\n");
  EXPECT_EQ(next.status, 0) << next.err;
}

// A home that cannot be written stops the run before its server starts.
TEST_F(RunScriptTest, AHomeThatCannotBeWrittenStopsTheRunBeforeItsServerStarts) {
  // Not even the superuser makes a folder there.
  const std::string unwritable = "/proc/orvane-home";
  auto r = ChildProcess::run(args({}, unwritable), "quit\n", env());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_match(r.err, std::regex("(run|orvane): cannot write in the home folder " + unwritable + "\n")))
      << r.err;
  EXPECT_EQ(r.out, "");
}

// Only a regular file at <home>/run.lock is the home's lock. Anything else
// stops the run before its server starts, in one line that says what is
// there; nothing is written through a link or made through a dangling one,
// and a FIFO hangs nothing. Also when the thing is put there after the
// client's check passed (a client that plants it once checked stands in
// for that moment): the run itself opens nothing but the file.
TEST_F(RunScriptTest, ALockFileThatIsNotARegularFileStopsTheRunBeforeItsServerStarts) {
  const std::string lockFile = home + "/run.lock";
  const std::string target = dir.path() + "/elsewhere.txt";
  const std::string dangling = dir.path() + "/nothing-yet";
  // A build tree whose client plants something at the lock file after
  // each check (`plant`: a shell command), then answers as the real one.
  auto plantingTree = [&](const std::string& name, const std::string& plant) {
    const std::string tree = dir.path() + "/" + name;
    EXPECT_TRUE(base::files::createDirectories(tree + "/tools/sample-server"));
    EXPECT_EQ(::symlink(serverBinary().c_str(), (tree + "/tools/sample-server/orvane-sample-server").c_str()), 0);
    EXPECT_TRUE(base::files::writeFileAtomically(
        tree + "/orvane",
        "#!/bin/sh\n\"" + clientBinary() + "\" \"$@\"; status=$?\n" + "case \" $* \" in *\" --check \"*) mkdir -p '" +
            home + "'; " + plant + " 2>/dev/null;; esac\nexit $status\n",
        0755));
    return tree;
  };
  // A dangling link, and a hard link to the file elsewhere.
  const std::string tree = plantingTree("tree", "ln -s '" + dangling + "' '" + lockFile + "'");
  const std::string linkingTree = plantingTree("linking-tree", "ln '" + target + "' '" + lockFile + "'");

  struct Case {
    std::string kind;
    std::function<void()> plant;
    std::string buildDir = ORVANE_BUILD_DIR;
  };
  const std::string hardLink = std::string(base::files::HomeLock::kHardLink);
  const Case cases[] = {
      {"a symbolic link", [&] { ASSERT_EQ(::symlink(target.c_str(), lockFile.c_str()), 0); }},
      {"a symbolic link", [&] { ASSERT_EQ(::symlink(dangling.c_str(), lockFile.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }},
      {"a symbolic link", [] {}, tree},
      // The script's own process id would go through it to the file elsewhere.
      {hardLink, [&] { ASSERT_EQ(::link(target.c_str(), lockFile.c_str()), 0); }},
      {hardLink, [] {}, linkingTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.buildDir);
    ASSERT_TRUE(base::files::removeAll(home));
    ASSERT_TRUE(base::files::createDirectories(home));
    ASSERT_TRUE(base::files::writeFileAtomically(target, "someone's notes\n"));
    c.plant();
    std::vector<std::string> environment = env();
    environment[0] = "ORVANE_BUILD_DIR=" + c.buildDir;
    auto r = ChildProcess::run(args({}), kSignIn, environment);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvane: the lock file " + lockFile + " is " + c.kind +
                         (c.kind == hardLink ? ", not a file of its own" : ", not a regular file") +
                         ": remove it, and a run makes it afresh\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(base::files::readFile(target), "someone's notes\n");
    EXPECT_FALSE(base::files::exists(dangling)) << "made through a dangling link";
    EXPECT_FALSE(base::files::exists(home + "/sample-server.journal")) << "a server started";
  }
}

// A copy of the demo data is served with --data among the server's
// options; the accounts the run prints are the copy's.
TEST_F(RunScriptTest, TheAccountsPrintedAreThoseOfTheDataServed) {
  const std::string copy = dir.path() + "/academy";
  std::filesystem::copy(testsupport::sourceDir() + "/tools/sample-server/data", copy,
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(base::files::writeFileAtomically(
      copy + "/demo.json",
      R"({"system_uuid": "3f6c2a1e-0b7d-4c1a-9e55-5a0d2c7e9b10", "latest_version": "1.0.0", "users": [)"
      R"({"username": "zhaoliu", "password": "copy5678", "id": 10009, "uuid": "u9", "status": 1,)"
      R"( "realname": "赵六", "avatar": "", "is_class_teacher": false}]})"));
  std::vector<std::string> environment = env();
  environment.back() = "ORVANE_SERVER_ARGS=--data " + copy;
  auto r = ChildProcess::run(args({}),
                             "type @userName zhaoliu\ntype @password copy5678\ntap 登录\nquit\n", environment);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Demo accounts of " + copy +
                       " (password in brackets):\n  zhaoliu [copy5678]  赵六\n"
                       "Sign in with: type @userName zhaoliu / type @password copy5678 / tap 登录 "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("zhangwei"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("[left \"注销\"]"), std::string::npos) << "signed in with the copy's account: " << r.out;
}

// The remembered sign-in is restored only against the address it was made
// at: the next run's server takes that port again, and where it cannot,
// the run says the sign-in will be asked again.
TEST_F(RunScriptTest, TheNextRunsServerTakesThePortOfTheRememberedSignIn) {
  auto first = run(kSignIn);
  ASSERT_EQ(first.status, 0) << first.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.err, m, std::regex(R"(Sample academy server: (http://127\.0\.0\.1:(\d+)/tm))")))
      << first.err;
  const std::string url = m[1].str(), port = m[2].str();

  auto again = run("wait 2\nscreen\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("Sample academy server: " + url + " "), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("asked again"), std::string::npos) << again.err;
  EXPECT_EQ(again.out.find("登陆错误"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("[left \"注销\"]"), std::string::npos) << "signed in again by itself: " << again.out;

  // The port taken by another program meanwhile.
  ChildProcess holder({serverBinary(), "--port", port});
  ASSERT_TRUE(holder.waitForOutput("/tm\n")) << holder.err();
  auto moved = run("wait 2\nscreen\n");
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.err.find("run: cannot listen on 127.0.0.1 port " + port + ": the port is in use; took "),
            std::string::npos)
      << moved.err;
  // The run's line and the client tell one story: no restore, the alert
  // the line names, and the sign-in screen.
  EXPECT_NE(moved.err.find("\nrun: the remembered sign-in was made at " + url +
                           ", not at this server: the client cannot restore it, says 登陆错误, 请重试! and asks "
                           "for the sign-in again\n"),
            std::string::npos)
      << moved.err;
  EXPECT_NE(moved.out.find("(shown: overlay text \"登陆错误, 请重试! \")"), std::string::npos) << moved.out;
  EXPECT_NE(moved.out.find("field @userName"), std::string::npos) << moved.out;
  holder.signal(SIGTERM);
  EXPECT_EQ(holder.wait(), 0);
}

TEST_F(RunScriptTest, ItsPortInUseItTakesAFreeOne) {
  ChildProcess holder({serverBinary(), "--port", "0"});
  ASSERT_TRUE(holder.waitForOutput("/tm\n")) << holder.err();
  std::smatch m;
  const std::string printed = holder.out();
  ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(127\.0\.0\.1:(\d+)/tm)")));

  auto r = ChildProcess::run(args({}), "wait 2\nscreen\n", env(m[1].str()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("run: cannot listen on 127.0.0.1 port " + m[1].str() + ": the port is in use; took 127.0.0.1:"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("field @userName"), std::string::npos) << r.out;
  holder.signal(SIGTERM);
  EXPECT_EQ(holder.wait(), 0);
}

TEST_F(RunScriptTest, ASecondUserJoinsARunningServer) {
  // The first user's server, with its own journal to show whose requests
  // reach it.
  const std::string journal = dir.path() + "/first.journal";
  ChildProcess server({serverBinary(), "--port", "0", "--journal", journal});
  ASSERT_TRUE(server.waitForOutput("/tm\n")) << server.err();
  std::smatch m;
  const std::string printed = server.out();
  ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(listening on (\S+))")));
  const std::string url = m[1].str();

  auto joined = run(kSignIn, {"--base-url", url});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_NE(joined.err.find("Sample academy server: " + url + " (joined"), std::string::npos) << joined.err;
  EXPECT_NE(base::files::readFile(journal).value_or("").find("login"), std::string::npos);
  EXPECT_FALSE(base::files::exists(home + "/sample-server.journal")) << "no server of its own";
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);

  // Nothing there any more: one line and the setup status.
  auto gone = run("quit\n", {"--base-url", url});
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.err.find("run: nothing answers at " + url + " ("), std::string::npos) << gone.err;
  EXPECT_EQ(gone.out, "");
}

}  // namespace
}  // namespace apptest
