// The terminal client end to end: the built `orvane` program run as a
// person runs it from a shell, with a script, a pipe or signals, against
// the sample server over loopback.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/PtyProcess.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/TestApp.h"

namespace apptest {
namespace {

class OrvaneScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary = clientBinary();
    ASSERT_TRUE(base::files::isFile(binary)) << "build the orvane program first (looked for " << binary << ")";
    home = dir.path() + "/home";
  }
  // The client against the in-process sample server, lines piped in.
  ChildProcess::Result pipe(const std::string& lines, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{binary, "--home", home, "--base-url", app.baseUrl()};
    args.insert(args.end(), extra.begin(), extra.end());
    return ChildProcess::run(args, lines);
  }
  // The screen printed after the first line that starts with `command`.
  static std::string screenAfter(const std::string& out, const std::string& command) {
    auto at = out.find("> " + command + "\n");
    if (at == std::string::npos) return "";
    auto screen = out.find("--- screen ---\n", at);
    if (screen == std::string::npos) return "";
    auto end = out.find("\n> ", screen);
    return out.substr(screen, end == std::string::npos ? std::string::npos : end - screen);
  }
  testsupport::TestApp app;  // the sample server for the base address
  testsupport::TempDir dir;
  std::string binary;
  std::string home;
};

TEST_F(OrvaneScriptTest, HelpListsTheOptionsCommandsAndRulesAndBothProgramsTellTheirVersion) {
  auto r = ChildProcess::run({binary, "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* word : {"--script", "--base-url", "--home", "--log-level", "--quiet", "--version", "http_timeout",
                           "tap TARGET", "clear [TARGET]", "backspace [N]", "close", "link INDEX|TEXT", "back",
                           "tab INDEX|TITLE", "count from 0", "a warning names the candidates", "Ctrl-C",
                           "--keep-going", "snapshot [TARGET] [FILE]", "only a final \\n presses return", "now COMMAND"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  auto client = ChildProcess::run({binary, "--version"});
  EXPECT_EQ(client.status, 0);
  EXPECT_TRUE(std::regex_match(client.out, std::regex("orvane [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << client.out;
  auto server = ChildProcess::run({serverBinary(), "--version"});
  EXPECT_EQ(server.status, 0);
  EXPECT_TRUE(std::regex_match(server.out, std::regex("orvane-sample-server [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << server.out;
}

// The README's blocks of lines for the client's prompt, read from the
// README itself (a block whose every line begins with a command of the
// client's help): each runs as written, comments and all, on a fresh home
// against the sample server, and no line of it fails.
TEST_F(OrvaneScriptTest, TheReadmesCommandBlocksRunAsWritten) {
  const auto readme = base::files::readFile(testsupport::sourceDir() + "/README.md");
  ASSERT_TRUE(readme);
  std::set<std::string> commands;
  const std::string help = ChildProcess::run({binary, "--help"}).out;
  const size_t table = help.find("\nCommands:\n");
  ASSERT_NE(table, std::string::npos) << help;
  std::istringstream rows(help.substr(table));
  for (std::string row; std::getline(rows, row);) {
    if (row.size() > 2 && row.compare(0, 2, "  ") == 0 && row[2] >= 'a' && row[2] <= 'z')
      commands.insert(row.substr(2, row.find(' ', 2) - 2));
  }
  ASSERT_TRUE(commands.count("tap") && commands.count("close")) << help;
  std::vector<std::string> blocks;
  std::istringstream text(*readme);
  std::string block;
  bool inBlock = false, forTheClient = true;
  for (std::string line; std::getline(text, line);) {
    const size_t start = line.find_first_not_of(' ');
    const std::string trimmed = start == std::string::npos ? "" : line.substr(start);
    if (trimmed.rfind("```", 0) == 0) {
      if (inBlock && forTheClient && !block.empty()) blocks.push_back(block);
      inBlock = !inBlock;
      block.clear();
      forTheClient = true;
      continue;
    }
    if (!inBlock || trimmed.empty() || trimmed[0] == '#') {
      if (inBlock) block += trimmed + "\n";
      continue;
    }
    forTheClient = forTheClient && commands.count(trimmed.substr(0, trimmed.find(' ')));
    block += trimmed + "\n";
  }
  ASSERT_GE(blocks.size(), 2u) << "the first ten minutes' block and the sign-in";
  EXPECT_NE(blocks[0].find(" # "), std::string::npos) << "the first block keeps its comments\n" << blocks[0];
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i]);
    auto r = ChildProcess::run(
        {binary, "--home", home + "-" + std::to_string(i), "--base-url", app.baseUrl()}, blocks[i]);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\n! "), std::string::npos) << r.out;
  }
}

TEST_F(OrvaneScriptTest, SetupErrorsAreOneLineWithStatusTwoBeforeAnythingStarts) {
  ASSERT_TRUE(base::files::writeFileAtomically(dir.path() + "/a-file", "x"));
  const std::string blocked = dir.path() + "/a-file/home";  // a folder cannot be made below a file
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--settings", dir.path() + "/none.conf"}, "cannot read the settings file " + dir.path() + "/none.conf"},
      {{"--home", blocked}, "cannot write in the home folder " + blocked},
      {{"--set", "colour=blue"}, "unknown setting \"colour\" (--help lists the settings)"},
      {{"--set", "http_timeout=soon"}, "setting http_timeout = \"soon\" is not a number of seconds (0 or more)"},
      {{"--home"}, "--home needs a value"},
      {{"--script"}, "--script needs a file"},
      {{"--script", dir.path() + "/none.txt"}, "cannot read the script " + dir.path() + "/none.txt"},
      {{"--log-level", "loud"}, "unknown log level \"loud\" (error, warning, info or debug)"},
      {{"--frobnicate"}, "unknown option --frobnicate (--help lists them)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{binary};
    if (c.args[0] != "--home") args.insert(args.end(), {"--home", home});
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = ChildProcess::run(args, "screen\n");
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "orvane: " + c.message + "\n") << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0] << ": nothing started";
  }
}

TEST_F(OrvaneScriptTest, AScriptOrAPipeStopsAtItsFirstFailedCommandAndKeepGoingRunsOn) {
  const std::string lines =
      "# a comment\n"
      "network none\n"
      "network cellular\n"
      "network wifi\n"
      "background\n"
      "foreground\n"
      "tap \"no such thing anywhere\"\n"
      "network sideways\n"
      "quit\n"
      "screen\n";
  std::string script = dir.path() + "/script.txt";
  ASSERT_TRUE(base::files::writeFileAtomically(script, lines));
  const std::string stopped =
      "orvane: stopped at line 7 (tap \"no such thing anywhere\"): nothing on screen matches \"no such thing "
      "anywhere\"\n";
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "script");
    auto r = piped ? pipe(lines) : pipe("", {"--script", script});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("--- screen ---\nsplash: the application is starting\n"), 0u) << r.out;
    EXPECT_NE(r.out.find("> tap \"no such thing anywhere\"\n! nothing on screen matches \"no such thing anywhere\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("> network sideways"), std::string::npos) << "nothing runs after the failure\n" << r.out;
    EXPECT_NE(r.err.find(stopped), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("> # a comment"), std::string::npos) << "comments are not commands";
    // Each network line says what changed.
    EXPECT_NE(r.out.find("> network none\n(the phone is now offline: lists show their stored answers, what needs "
                         "the server fails)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("> network cellular\n(the phone is now on a cellular network: a lesson played or "
                         "downloaded over it asks first)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("> network wifi\n(the phone is now on Wi-Fi)\n"), std::string::npos) << r.out;
  }
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe, --keep-going" : "script, --keep-going");
    auto r = piped ? pipe(lines, {"--keep-going"}) : pipe("", {"--script", script, "--keep-going"});
    EXPECT_EQ(r.status, 1) << "two commands failed\n" << r.out;
    EXPECT_NE(r.out.find("! network wifi, cellular or none"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("> screen", r.out.find("> quit")), std::string::npos) << "nothing runs after quit";
    EXPECT_EQ(r.err.find("orvane: stopped"), std::string::npos) << r.err;
    // The run ends with one line that names both.
    const std::string named =
        "(2 lines failed: line 7 (tap \"no such thing anywhere\"), line 8 (network sideways))\n";
    EXPECT_GE(r.out.size(), named.size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), named.size())), named) << r.out;
  }
  EXPECT_TRUE(base::files::isDirectory(home)) << "the home folder is made";
}

TEST_F(OrvaneScriptTest, PipedLinesRunInOrderAfterTheSplash) {
  // `wait` holds back the lines after it.
  auto r = pipe("wait 2\nscreen\nquit\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(screenAfter(r.out, "screen").find("field @userName (账号)"), std::string::npos) << r.out;

  // The sign-in lines, all there before the login screen shows.
  r = pipe("type @userName zhangwei\ntype @password demo1234\ntap 登录\nscreen\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(screenAfter(r.out, "screen").find("nav \"移动学习平台\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> type @password ********\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("demo1234"), std::string::npos) << "the password never shows";
}

TEST_F(OrvaneScriptTest, EachCommandRunsOnceTheFirstAnswersOfTheScreenHaveCome) {
  // Signed in once, the client signs in by itself at the next start; the
  // notice pop-up of the launcher comes with the answer to its request.
  ASSERT_EQ(pipe("type @userName zhangwei\ntype @password demo1234\ntap 登录\nquit\n").status, 0);
  // A `now` line changes its own wait only: the close before it waits for
  // the pop-up as ever, in a script as in a pipe.
  const std::string lines = "close\nnow tap 移动学习\ntab 1\nquit\n";
  const std::string script = dir.path() + "/close-then-now.txt";
  ASSERT_TRUE(base::files::writeFileAtomically(script, lines));
  for (const bool piped : {true, false}) {
    SCOPED_TRACE(piped ? "pipe" : "script");
    auto r = piped ? pipe(lines) : pipe("", {"--script", script});
    EXPECT_EQ(r.status, 0) << "close found the pop-up\n" << r.out;
    EXPECT_EQ(screenAfter(r.out, "close").find("popover:"), std::string::npos) << r.out;
    // The subject list of the first category comes a step after the
    // categories, each with its request.
    EXPECT_NE(screenAfter(r.out, "tab 1").find("row 0.0: label @titleLabel \"公文写作\""), std::string::npos)
        << r.out;
  }
}

// A short message of a real screen, shown after a tap or with an answer,
// and gone 2 s later: the lines that lead there, the command that brings it
// and its text. It is printed as it shows, before the next command runs.
struct ShortMessage {
  std::string name;
  std::string lines;
  std::string command;
  std::string message;
  // A route the server never answers, and the time-out setting that then
  // ends the wait ("login_timeout=1").
  std::string silentRoute = "";
  std::string timeout = "";
};

void PrintTo(const ShortMessage& m, std::ostream* os) { *os << m.name; }

class ShortMessageTest : public OrvaneScriptTest, public ::testing::WithParamInterface<ShortMessage> {};

TEST_P(ShortMessageTest, IsPrintedAsItShowsBeforeTheNextCommand) {
  const ShortMessage& c = GetParam();
  std::optional<testsupport::HeldAnswer> silent;
  std::vector<std::string> extra;
  if (!c.silentRoute.empty()) {
    silent.emplace(app.server(), c.silentRoute);
    extra = {"--set", c.timeout};
  }
  auto r = pipe(c.lines + c.command + "\nscreen\n", extra);
  silent.reset();
  EXPECT_EQ(r.status, 0) << r.out;
  const size_t at = r.out.find("> " + c.command + "\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  const size_t next = r.out.find("> screen\n", at);
  ASSERT_NE(next, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(at, next - at).find("(shown: overlay text \"" + c.message + "\")\n"), std::string::npos)
      << r.out;
}

const std::string kSignedIn = "type @userName zhangwei\ntype @password demo1234\ntap 登录\nclose\ntap 移动学习\n";

INSTANTIATE_TEST_SUITE_P(
    Screens, ShortMessageTest,
    ::testing::Values(
        ShortMessage{"EmptySignIn", "", "tap 登录", "请输入账号和密码！"},
        ShortMessage{"RefusedSignIn", "type @userName zhangwei\ntype @password wrong\n", "tap 登录",
                     "账户或密码错误, 请重试!"},
        ShortMessage{"SignInWithNoAnswer", "type @userName zhangwei\ntype @password demo1234\n", "tap 登录",
                     "服务器响应超时, 请重试!", "login", "login_timeout=1"},
        ShortMessage{"SignInOnAFreshHomeWithoutANetwork",
                     "network none\ntype @userName zhangwei\ntype @password demo1234\n", "tap 登录",
                     "网络连接失败! "},
        ShortMessage{"OfflineSignIn",
                     "type @userName zhangwei\ntype @password demo1234\ntap 登录\nclose\ntap 注销\nnetwork none\n",
                     "tap 登录", "网络不可用,已离线登录"},
        ShortMessage{"OfflineHomePageNeverLoaded",
                     "type @userName zhangwei\ntype @password demo1234\ntap 登录\nclose\nnetwork none\n",
                     "tap 移动学习", "网络连接失败,暂无可显示的内容"},
        ShortMessage{"NetworkFailureOnAList", kSignedIn + "network none\n", "pull", "网络连接失败! "},
        // Every request's time-out is the one setting, the class list's too.
        ShortMessage{"ClassListWithNoAnswerInTime", kSignedIn, "tab 学习班", "服务器响应超时,暂无可显示的内容",
                     "user_class", "http_timeout=1"},
        ShortMessage{"EmptySearch", kSignedIn + "tab 全部课程\ntap 搜索\n", "type @searchBar \\n",
                     "检索内容不能为空！"},
        ShortMessage{"SavedNote", kSignedIn + "tap 应急管理实务\ntap 笔记\n", "tap 保存", "保存成功！"}),
    [](const ::testing::TestParamInfo<ShortMessage>& info) { return info.param.name; });

// A `now` line acts without waiting for answers, but a finger does not go
// through a spinner: while the first year's answer is out (held until the
// test has read the refusal), the tap on another year is refused as
// covered, and that year is never asked for.
TEST_F(OrvaneScriptTest, ANowTapOnAnotherYearWhileTheFirstYearsAnswerIsOutIsRefusedAsCovered) {
  const std::time_t clock = std::time(nullptr);
  std::tm local{};
  localtime_r(&clock, &local);
  const std::string first = std::to_string(local.tm_year + 1900 - 1), second = std::to_string(local.tm_year + 1900 - 2);
  auto& server = app.server();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  server.handle("user_record", [first, released](const sample::RecordedRequest& r) {
    if (r.param("year") == first) released.wait();
    return sample::jsonResponse(R"({"status":1,"year":")" + r.param("year") +
                                R"(","required_period":12.5,"elective_period":8.25,"class_course_period":6})");
  });
  ChildProcess p({binary, "--home", home, "--base-url", app.baseUrl()});
  p.write(kSignedIn + "tab 学习中心\ntap 学习档案\nnow tap " + first + "年\nnow tap " + second + "年\n");
  p.closeInput();
  const std::string tapped = "> now tap " + second + "年\n";
  const bool refused = p.waitForOutput(tapped + "! ");
  release->set_value();
  EXPECT_EQ(p.wait(), 1) << p.out();
  ASSERT_TRUE(refused) << p.out();
  const size_t from = p.out().find(tapped) + tapped.size();
  const std::string error = p.out().substr(from, p.out().find('\n', from) - from);
  EXPECT_NE(error.find("\"" + second + "年\" is covered by overlay"), std::string::npos) << p.out();
  EXPECT_NE(error.find("nothing was tapped"), std::string::npos) << p.out();
  for (const auto& q : server.requestsFor("user_record")) EXPECT_NE(q.param("year"), second) << "never asked for";
}

TEST_F(OrvaneScriptTest, ACoveredTapDoesNothingAndCloseClearsTheWay) {
  // The notice pop-up comes with the answer of its own request: the taps
  // are written once it is up.
  ChildProcess p({binary, "--home", home, "--base-url", app.baseUrl(), "--keep-going"});
  p.write("type @userName zhangwei\ntype @password demo1234\ntap 登录\n");
  ASSERT_TRUE(p.waitForOutput("popover:\n  label \"公告\"")) << p.out();
  p.write(
      "tap 最新动态\n"
      "screen\n"
      "close\n"
      "tap 最新动态\n"
      "back\n");
  p.closeInput();
  ChildProcess::Result r;
  r.status = p.wait();
  r.out = p.out();
  EXPECT_EQ(r.status, 1) << "the covered tap failed\n" << r.out;
  EXPECT_NE(r.out.find("> tap 最新动态\n! label \"最新动态\" is covered by popover: label \"公告\"; nothing was tapped"),
            std::string::npos)
      << r.out;
  const std::string still = screenAfter(r.out, "screen");
  EXPECT_NE(still.find("nav \"移动学习平台\""), std::string::npos) << r.out;
  EXPECT_NE(still.find("popover:"), std::string::npos) << "the pop-up is still up: the tap did nothing\n" << r.out;
  EXPECT_NE(screenAfter(r.out, "close").find("nav \"移动学习平台\""), std::string::npos) << r.out;
  EXPECT_EQ(screenAfter(r.out, "close").find("popover:"), std::string::npos) << r.out;
  // The second tap opened the news page; its back button returns.
  EXPECT_EQ(r.out.find("! ", r.out.find("> close")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("web "), std::string::npos) << r.out;
}

TEST_F(OrvaneScriptTest, CtrlCEndsAPipeWholeAndAtThePromptOnlyTheRunningCommand) {
  ChildProcess p({binary, "--home", home, "--base-url", app.baseUrl()});
  p.write("wait 120\nscreen\n");
  ASSERT_TRUE(p.waitForOutput("> wait 120\n")) << p.out();
  p.signal(SIGINT);
  EXPECT_EQ(p.wait(), 130) << p.out();
  EXPECT_TRUE(std::regex_search(p.out(), std::regex(R"(\(wait ended after [0-9.]+ s\)\n)"))) << p.out();
  EXPECT_EQ(p.out().find("> screen"), std::string::npos) << "the line after the wait does not run\n" << p.out();

  // Without a wait running, Ctrl-C ends a pipe's session too.
  ChildProcess q({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(q.waitForOutput("(type help for the commands)")) << q.out();
  q.signal(SIGINT);
  EXPECT_EQ(q.wait(), 130) << q.out();

  // At the prompt it ends the wait; the next line typed runs.
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("wait 120\r");
  ASSERT_TRUE(t.waitForOutput("wait 120\r\n")) << t.out();
  t.type("\x03");  // Ctrl-C
  t.type("help\r");
  ASSERT_TRUE(t.waitForOutput("Commands:")) << t.out();
  // (A Ctrl-C quicker than the wait's start ends the line before it runs.)
  EXPECT_TRUE(t.out().find("(wait ended after") != std::string::npos ||
              t.out().find("(Ctrl-C: \"wait 120\" did not run)") != std::string::npos)
      << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
}

TEST_F(OrvaneScriptTest, AtThePromptQuitLeavesAfterTheLinesTypedBeforeIt) {
  struct Case {
    const char* what;
    std::string wait, typed;  // typed once the wait line shows (empty: with it)
    bool waitEnds;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"behind two lines: they run first, after the wait, then the client leaves", "wait 3",
       "type @userName lina\rbackspace\rquit\r", false, {"field @userName \"lin\""}},
      {"right behind a running wait: nothing waits for it, quit ends it and leaves", "wait 120", "quit\r", true, {}},
      {"right behind a wait still to start (another runs): the wait ends as it starts", "wait 1\rwait 120\rquit", "",
       true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
    t.type(c.wait + "\r");
    ASSERT_TRUE(t.waitForOutput(c.wait.substr(c.wait.rfind('\r') + 1) + "\r\n")) << t.out();
    t.type(c.typed);
    EXPECT_EQ(t.wait(), 0) << t.out();
    for (const auto& text : c.shown) EXPECT_NE(t.out().find(text), std::string::npos) << text << "\n" << t.out();
    EXPECT_EQ(t.out().find("(wait ended after") != std::string::npos, c.waitEnds) << t.out();
  }
}

// At the prompt a line typed while another runs leaves the prompt as it is
// entered, and shows once: where it runs, after the output of the line
// before it.
TEST_F(OrvaneScriptTest, AtThePromptALineTypedAheadShowsOnceWhereItRuns) {
  testsupport::HeldAnswer login(app.server(), "login");
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("type @userName zhangwei\rtype @password demo1234\rtap 登录\r");
  ASSERT_TRUE(t.waitForOutput("(shown: overlay spinner")) << t.out();
  // Typed while the sign-in's answer is held: it is typed ahead.
  t.type("screen\r");
  login.release();
  ASSERT_TRUE(t.waitForOutput("> screen\r\n")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  size_t shown = 0;
  for (size_t at = t.out().find("screen\r\n"); at != std::string::npos; at = t.out().find("screen\r\n", at + 1)) ++shown;
  EXPECT_EQ(shown, 1u) << t.out();
  EXPECT_LT(t.out().find("nav \"移动学习平台\""), t.out().find("> screen\r\n")) << "after the sign-in's output\n"
                                                                              << t.out();
}

// Lines typed behind a command that still waits, and kept from running by
// Ctrl-C before their turn, are masked where the terminal says so and are
// not kept: a password line (which showed as stars as it was typed, and
// never shows its text), and a line that types into a field not on screen
// (it never met the screen it was meant for, so nothing tells its text is
// no secret). A password line that showed as stars stays masked when it
// runs on a screen without its field.
TEST_F(OrvaneScriptTest, AtThePromptATypedLineCancelledBeforeItsTurnIsMaskedAndNotKept) {
  testsupport::HeldAnswer login(app.server(), "login");
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("type @userName zhangwei\rtype @password demo1234\rtap 登录\rtype @password secret99\rtype @msg secret77\r"
         "close\rtype @password secret55\r");
  ASSERT_TRUE(t.waitForOutput("(shown: overlay spinner")) << t.out();
  // The first press ends the sign-in's wait (its screen prints, spinner and
  // all); each next one the wait of the next line behind it, which then
  // does not run.
  t.type("\x03");
  ASSERT_TRUE(t.waitForOutput("\noverlay spinner")) << t.out();
  for (const char* target : {"@password", "@msg"}) {
    t.type("\x03");
    ASSERT_TRUE(t.waitForOutput("(Ctrl-C: \"type " + std::string(target) + " ********\" did not run)")) << t.out();
  }
  // The last starts once signed in, where no password field is.
  login.release();
  ASSERT_TRUE(t.waitForOutput("! nothing on screen matches \"@password\"")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  const std::string history = base::files::readFile(home + "/history").value_or("");
  EXPECT_NE(history.find("tap 登录"), std::string::npos) << history;
  for (const char* secret : {"secret99", "secret55"}) EXPECT_EQ(t.out().find(secret), std::string::npos) << t.out();
  for (const char* secret : {"secret99", "secret77", "secret55"})
    EXPECT_EQ(history.find(secret), std::string::npos) << history;
}

// A script prints the same lines every run, whenever the answers land: a
// sign-in answered at once or after a long spinner, the home page's banner
// picture answered at once or after the rest of the page, a course page's
// lessons (its manifest) answered before or after its list first reloads.
// Nothing is printed for how far a long wait had got, the banner reads as
// its picture, and the video course's first lesson reads as the current one.
TEST_F(OrvaneScriptTest, AScriptPrintsTheSameLinesWheneverTheAnswersLand) {
  const std::string script = dir.path() + "/home-page.txt";
  ASSERT_TRUE(base::files::writeFileAtomically(
      script, "type @userName zhangwei\ntype @password demo1234\ntap 登录\nclose\ntap 移动学习\nscreen\n"
              "tap 应急管理实务\n"));
  struct Run {
    double signIn, pictures, manifest;  // seconds before the answer goes
  };
  std::vector<std::string> outputs;
  for (const Run& run : {Run{0, 0, 0}, Run{2.5, 0.5, 0.5}, Run{0.3, 1.0, 0}}) {
    sample::Control signIn, pictures, manifest;
    signIn.delaySeconds = run.signIn;
    pictures.delaySeconds = run.pictures;
    manifest.delaySeconds = run.manifest;
    app.server().setControl("login", signIn);
    app.server().setControl("/upload/banner/", pictures);
    app.server().setControl("/course/", manifest);
    const std::string own = home + std::to_string(outputs.size());
    auto r = ChildProcess::run({binary, "--home", own, "--base-url", app.baseUrl(), "--script", script});
    ASSERT_EQ(r.status, 0) << r.out;
    // The free space the course page shows is the machine's.
    outputs.push_back(std::regex_replace(r.out, std::regex("可用空间[0-9.]+GB"), "可用空间?GB"));
  }
  EXPECT_NE(screenAfter(outputs[0], "tap 移动学习").find("image [640x300]"), std::string::npos) << outputs[0];
  EXPECT_NE(screenAfter(outputs[0], "tap 应急管理实务").find("\"预防与准备\" | download @download_1004_sco01 [未下载] (selected)"),
            std::string::npos)
      << outputs[0];
  for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], outputs[0]) << "run " << i;
}

// The course page's rating and note from the terminal: `stars` gives the
// rating sheet its stars, `close` leaves it unsent, and once a rating is
// in the header's count follows at once. While a note is typed the header
// is out of the keyboard's way: a tab tapped then says how to put the
// keyboard away, and `keyboard done` does.
TEST_F(OrvaneScriptTest, TheCoursePagesRatingAndNoteAreGivenAndLeftFromTheTerminal) {
  auto r = pipe(kSignedIn +
                    "tap 应急管理实务\ntap 评价\nstars 4\nclose\nstars 5\ntype @commentText 很实用\ntap 提交\n"
                    "tap 笔记\ntype @note 要点\ntap 目录\nkeyboard done\ntap 目录\n",
                {"--keep-going"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("(1 line failed: line 15 (tap 目录))"), std::string::npos) << r.out;
  EXPECT_NE(screenAfter(r.out, "tap 评价").find("label @commentCount \"(0)\""), std::string::npos) << r.out;
  EXPECT_NE(screenAfter(r.out, "stars 4").find("stars @starRatingView 4/5"), std::string::npos) << r.out;
  EXPECT_EQ(screenAfter(r.out, "close").find("@starRatingView"), std::string::npos) << r.out;
  EXPECT_NE(screenAfter(r.out, "stars 5").find("stars @starRatingView 5/5"), std::string::npos) << r.out;
  const size_t sent = r.out.find("> tap 提交\n");
  ASSERT_NE(sent, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(shown: overlay text \"提交成功！\")", sent), std::string::npos) << r.out;
  EXPECT_NE(screenAfter(r.out, "tap 提交").find("label @commentCount \"(1)\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> tap 目录\n! button \"目录\" is covered by nav"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": keyboard done taps its \"完成\" and puts it away)\n"), std::string::npos) << r.out;
  EXPECT_NE(screenAfter(r.out, "keyboard done").find("label @courseName \"应急管理实务\""), std::string::npos) << r.out;
}

// Once the seek bar lets go, the bars tell the time the video is at (it
// played on while the bar held its reports back): the screen after a slide
// reads one time, on the video and on the label beside it.
TEST_F(OrvaneScriptTest, TheScreenAfterASeekTellsOneTime) {
  auto r = pipe(kSignedIn + "tap 应急管理实务\ntap 播放\nslide @seekBar 60\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string after = screenAfter(r.out, "slide @seekBar 60");
  std::smatch video, label;
  ASSERT_TRUE(std::regex_search(after, video, std::regex(R"(video @mainView (\d\d:\d\d)/02:30 playing)"))) << r.out;
  ASSERT_TRUE(std::regex_search(after, label, std::regex(R"(label @timeLabel1 "(\d\d:\d\d)/02:30")"))) << r.out;
  EXPECT_EQ(label[1].str(), video[1].str()) << after;
}

// A tap whose action is still waiting for its answer fails as a covered one
// does, saying that nothing was sent: here a second unelect, which has no
// spinner to cover the button.
TEST_F(OrvaneScriptTest, ATapWhoseActionIsStillOutSaysItWasNotSent) {
  testsupport::HeldAnswer unelect(app.server(), "course!unelective");
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("type @userName zhangwei\rtype @password demo1234\rtap 登录\rclose\rtap 移动学习\rtap 应急管理实务\r"
         "tap 退出学习\rnow tap 确定\rnow tap 退出学习\r");
  ASSERT_TRUE(t.waitForOutput("! not sent: an elect or unelect of this course is still waiting for its answer"))
      << t.out();
  unelect.release();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  EXPECT_EQ(app.server().requestsFor("course!unelective").size(), 1u);
}

TEST_F(OrvaneScriptTest, LogLinesCarryTimeAndLevelAndTheSwitchQuietensThem) {
  auto r = pipe("wait 1\n");
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (ERROR|WARN |INFO |DEBUG) .*)");
  ASSERT_FALSE(r.err.empty());
  size_t info = 0, start = 0;
  while (start < r.err.size()) {
    size_t end = r.err.find('\n', start);
    std::string one = r.err.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    info += one.find(" INFO  ") != std::string::npos;
    start = end == std::string::npos ? r.err.size() : end + 1;
  }
  EXPECT_GT(info, 0u) << r.err;
  auto quiet = pipe("wait 1\n", {"--quiet"});
  EXPECT_EQ(quiet.err.find(" INFO  "), std::string::npos) << quiet.err;
}

TEST_F(OrvaneScriptTest, ARequestNotSentForWantOfANetworkIsLoggedByWhatItAsked) {
  // A server that is not there: the network reads as down.
  auto r = ChildProcess::run({binary, "--home", home, "--base-url", "http://127.0.0.1:9/tm"}, "wait 1\n");
  EXPECT_NE(r.err.find("version check failed: not sent: no network"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("(null)"), std::string::npos) << r.err;
}

TEST_F(OrvaneScriptTest, AtATerminalLinesAreEditedRecalledAndCompletedAndThePasswordIsNeitherShownNorKept) {
  PtyProcess p({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitForOutput("orvane> ")) << p.out();
  ASSERT_TRUE(p.waitForOutput("field @userName")) << p.out();
  // Tab completes the @name on screen.
  p.type("type @userN\t zhangwei\r");
  ASSERT_TRUE(p.waitForOutput("field @userName \"zhangwei\"")) << p.out();
  p.type("type @password secret99\r");
  ASSERT_TRUE(p.waitForOutput("field @password •••••••• (focused)")) << p.out();
  // The arrow key recalls the last line kept: the password line is not.
  p.type("\x1b[A\r");
  ASSERT_TRUE(p.waitForOutput("field @userName \"zhangweizhangwei\"")) << p.out();
  p.type("\x04");  // Ctrl-D
  EXPECT_EQ(p.wait(), 0) << p.out();

  // The password never shows, not even as it is typed: the line editor
  // draws it as stars.
  const std::string& shown = p.out();
  EXPECT_EQ(shown.find("secret99"), std::string::npos) << shown;
  EXPECT_NE(shown.find("type @password ********"), std::string::npos) << shown;
  const std::string history = base::files::readFile(home + "/history").value_or("");
  EXPECT_NE(history.find("type @userName"), std::string::npos) << history;
  EXPECT_EQ(history.find("secret99"), std::string::npos) << history;
}

// The sign-in lines written for a fresh home meet the launcher when the
// sign-in is remembered: the password line, which finds no field there,
// still shows as stars as it is pasted and where it runs, is not kept in
// the history, and is masked in the line naming the lines that failed.
TEST_F(OrvaneScriptTest, APasswordLineMeetingAScreenWithoutItsFieldIsNeverShownNorKept) {
  const std::string signIn = "type @userName zhangwei\ntype @password demo1234\ntap 登录\n";
  ASSERT_EQ(pipe(signIn + "quit\n").status, 0);
  auto r = pipe(signIn, {"--keep-going"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("> type @password ********\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("line 2 (type @password ********)"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("demo1234"), std::string::npos) << r.out << r.err;

  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("nav \"移动学习平台\"")) << t.out();
  t.type("type @userName zhangwei\rtype @password demo1234\rtap 登录\r");  // pasted at once
  ASSERT_TRUE(t.waitForOutput("! nothing on screen matches \"登录\"")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  EXPECT_EQ(t.out().find("demo1234"), std::string::npos) << t.out();
  EXPECT_NE(t.out().find("type @password ********"), std::string::npos) << t.out();
  const std::string history = base::files::readFile(home + "/history").value_or("");
  EXPECT_NE(history.find("type @userName zhangwei"), std::string::npos) << history;
  EXPECT_EQ(history.find("demo1234"), std::string::npos) << history;
}

// A password line that fails shows nothing of its text, at the prompt, in
// a pipe's transcript and its line naming the lines that failed, and is not
// kept: one typed after a tap that focused nothing, one whose target is
// misspelt or a tag, one whose command is misspelt. Lines into an ordinary
// field stay as they are, also where it is not on show.
TEST_F(OrvaneScriptTest, AFailedLineThatMayCarryAPasswordIsNeitherShownNorKept) {
  const std::string lines =
      "tap @password\ntype secret11\ntype @pasword secret22\ntpye @password secret33\ntype #1 secret44\n"
      "tpye @userName zhangwei\n";
  auto r = pipe(lines, {"--keep-going"});
  EXPECT_EQ(r.status, 1) << r.out;
  // (`tap @password` focuses the field: the untargeted type goes into it.)
  EXPECT_NE(r.out.find("(4 lines failed: line 3 (type @pasword ********), line 4 (tpye @password ********), "
                       "line 5 (type #1 ********), line 6 (tpye @userName zhangwei))"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("> type ********"), std::string::npos) << r.out;

  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  std::string typed;
  for (size_t start = 0, nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
    typed += lines.substr(start, nl - start) + "\r";
  t.type(typed);
  ASSERT_TRUE(t.waitForOutput("! unknown command \"tpye\"", 30)) << t.out();
  ASSERT_TRUE(t.waitForOutput("> tpye @userName zhangwei")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  const std::string history = base::files::readFile(home + "/history").value_or("");
  EXPECT_NE(history.find("tpye @userName zhangwei"), std::string::npos) << history;
  for (const char* secret : {"secret11", "secret22", "secret33", "secret44"}) {
    EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out;
    EXPECT_EQ(t.out().find(secret), std::string::npos) << t.out();
    EXPECT_EQ(history.find(secret), std::string::npos) << history;
  }
}

// Return pressed before the password of a `type`: at the prompt the text
// is asked for on a line of its own, shown as stars and kept nowhere, and
// Ctrl-C drops the line that asked; a password typed where a command goes
// (a password manager's name<Tab>password<Return>, or one that begins with
// "#" and so reads as a comment) is not quoted back nor kept, and turns to
// stars on the screen as it is entered. In a pipe the `type` fails and the
// line after it is not shown.
TEST_F(OrvaneScriptTest, APasswordTypedOnALineOfItsOwnShowsNowhere) {
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("type @password\r");
  ASSERT_TRUE(t.waitForOutput("text for @password: ")) << t.out();
  t.type("Pw-asked-7\r");
  ASSERT_TRUE(t.waitForOutput("field @password \xE2\x80\xA2")) << t.out();
  const size_t typedAt = t.out().size();
  t.type("zhangwei\tPw-typed-8\r");
  ASSERT_TRUE(t.waitForOutput("! not a command (help lists them)")) << t.out();
  // Drawn over where it was typed, before the line ends.
  const size_t typed = t.out().find("Pw-typed-8", typedAt);
  ASSERT_NE(typed, std::string::npos) << t.out();
  const size_t stars = t.out().find("**********", typed);
  EXPECT_LT(stars, t.out().find("\r\n", typed)) << t.out().substr(typedAt);
  t.type("#Pw-hash-6\r");
  t.type("type @userName\r");
  ASSERT_TRUE(t.waitForOutput("text for @userName: ")) << t.out();
  t.type("\x03");  // Ctrl-C
  ASSERT_TRUE(t.waitForOutput("(Ctrl-C: \"type @userName\" did not run)")) << t.out();
  ASSERT_TRUE(t.waitForOutput("orvane> ")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  EXPECT_EQ(t.out().find("Pw-asked-7"), std::string::npos) << t.out();
  EXPECT_EQ(t.out().find("\"zhangweiPw-typed-8\""), std::string::npos) << t.out();
  const std::string history = base::files::readFile(home + "/history").value_or("");
  for (const char* secret : {"Pw-asked-7", "Pw-typed-8", "Pw-hash-6"})
    EXPECT_EQ(history.find(secret), std::string::npos) << history;

  auto r = pipe("type @password\nPw-piped-9\n", {"--keep-going"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("> ********\n"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("Pw-piped-9"), std::string::npos) << r.out << r.err;
}

// The README's sign-in lines pasted whole at the prompt (the terminal hands
// a paste over as one, to be entered with Return): the password shows as
// stars from the moment it is pasted, wherever in the paste it stands.
TEST_F(OrvaneScriptTest, APastedSignInShowsNoPasswordBeforeOrAfterItIsEntered) {
  PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitForOutput("field @userName")) << t.out();
  t.type("\x1b[200~type @userName zhangwei\ntype @password demo1234\ntap 登录\x1b[201~");
  ASSERT_TRUE(t.waitForOutput("type @password ********")) << t.out();
  ASSERT_TRUE(t.waitForOutput("tap 登录")) << t.out();
  EXPECT_EQ(t.out().find("demo1234"), std::string::npos) << "before Return\n" << t.out();
  t.type("\r");
  ASSERT_TRUE(t.waitForOutput("nav \"移动学习平台\"")) << t.out();
  t.type("\x04");  // Ctrl-D
  EXPECT_EQ(t.wait(), 0) << t.out();
  EXPECT_EQ(t.out().find("demo1234"), std::string::npos) << t.out();
  const std::string history = base::files::readFile(home + "/history").value_or("");
  EXPECT_NE(history.find("type @userName zhangwei"), std::string::npos) << history;
  EXPECT_EQ(history.find("demo1234"), std::string::npos) << history;
}

// The history is the home's own regular file: whatever else stands at its
// name is neither followed, waited on, read nor written, and a line says
// so; a password line an older run kept is not recalled and leaves it.
TEST_F(OrvaneScriptTest, TheHistoryIsTheHomesOwnRegularFile) {
  ASSERT_TRUE(base::files::createDirectories(home));
  const std::string history = home + "/history";
  const std::string outside = dir.path() + "/outside.txt";
  std::string lines;
  for (int i = 1; i <= 1500; ++i) lines += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(base::files::writeFileAtomically(outside, lines, 0644));
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string said;  // the line about it, "" for none
  };
  const Case cases[] = {
      {"a link to another file", [&] { ASSERT_EQ(::symlink(outside.c_str(), history.c_str()), 0); },
       "(the history is not kept: " + history + " is a symbolic link, not a regular file;"},
      {"a FIFO, which nobody writes", [&] { ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0); },
       "(the history is not kept: " + history + " is a FIFO, not a regular file;"},
      {"a file an older run left, a password line in it",
       [&] { ASSERT_TRUE(base::files::writeFileAtomically(history, "screen\ntype @password old99\nhelp\n", 0644)); },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::files::removeAll(history);
    c.make();
    PtyProcess t({binary, "--home", home, "--base-url", app.baseUrl()});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitForOutput("orvane> ")) << t.out();
    t.type("tab 0\r");
    // Ctrl-D once the line has run: typed in the instant the editor hands
    // the terminal back to line mode, the terminal driver would take it.
    ASSERT_TRUE(t.waitForOutput("! no tabs on this screen")) << t.out();
    t.type("\x04");  // Ctrl-D
    EXPECT_EQ(t.wait(), 0) << t.out();
    if (!c.said.empty()) {
      EXPECT_NE(t.out().find(c.said), std::string::npos) << t.out();
    } else {
      const std::string kept = base::files::readFile(history).value_or("");
      EXPECT_EQ(kept, "screen\nhelp\ntab 0\n");
      struct stat st {};
      ASSERT_EQ(::lstat(history.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only";
    }
  }
  // The link's file is as it was, its mode too, and the link still a link.
  EXPECT_EQ(base::files::readFile(outside).value_or(""), lines);
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(OrvaneScriptTest, TheSampleServerNeverSharesItsPort) {
  ChildProcess first({serverBinary(), "--port", "0"});
  ASSERT_TRUE(first.waitForOutput("sample server listening on http://127.0.0.1:")) << first.err();
  std::smatch m;
  ASSERT_TRUE(first.waitForOutput("/tm\n"));
  ASSERT_TRUE(std::regex_search(first.out(), m, std::regex(R"(127\.0\.0\.1:(\d+)/tm)")));
  auto second = ChildProcess::run({serverBinary(), "--port", m[1].str()});
  EXPECT_EQ(second.status, 1);
  // Said once: the one line is all of standard error.
  EXPECT_EQ(second.err, "orvane-sample-server: cannot listen on 127.0.0.1 port " + m[1].str() + ": the port is in use\n");
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
}

// `--cut-after-acting ROUTE`: the server does what was asked, then closes
// the connection with no answer, as a connection lost on the way back does.
TEST_F(OrvaneScriptTest, TheSampleServerCanActAndLoseItsAnswer) {
  ChildProcess server({serverBinary(), "--port", "0", "--cut-after-acting", "course!elective"});
  ASSERT_TRUE(server.waitForOutput("/tm\n")) << server.err();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(server.out(), m, std::regex(R"(listening on (\S+))")));
  const std::string url = m[1].str();

  auto elect = ChildProcess::run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                  url + "/device/course!elective.do?user_id=10001&course_id=1005"});
  EXPECT_EQ(elect.status, 52) << "curl: empty reply from server";
  EXPECT_EQ(elect.out, "000");
  auto mine = ChildProcess::run({"curl", "-s", "--compressed", url + "/device/user_course!all.do?user_id=10001"});
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_NE(mine.out.find("\"course_id\":1005"), std::string::npos) << "the elect was taken: " << mine.out;

  auto bad = ChildProcess::run({serverBinary(), "--cut-after-acting", ""});
  EXPECT_EQ(bad.status, 2);
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// `--delay ROUTE=SECONDS`: the server acts that much later, as one still at
// work when the client's time-out fires; the client that gave up on the
// answer finds the action done afterwards.
TEST_F(OrvaneScriptTest, TheSampleServerCanActLate) {
  ChildProcess server({serverBinary(), "--port", "0", "--delay", "course!elective=1.5"});
  ASSERT_TRUE(server.waitForOutput("/tm\n")) << server.err();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(server.out(), m, std::regex(R"(listening on (\S+))")));
  const std::string url = m[1].str();
  auto elected = [&] {
    auto mine = ChildProcess::run({"curl", "-s", "--compressed", url + "/device/user_course!all.do?user_id=10001"});
    return mine.out.find("\"course_id\":1005") != std::string::npos;
  };
  auto elect = ChildProcess::run({"curl", "-s", "--max-time", "0.2", "-o", "/dev/null",
                                  url + "/device/course!elective.do?user_id=10001&course_id=1005"});
  EXPECT_EQ(elect.status, 28) << "curl: the time ran out";
  bool done = false;
  for (int i = 0; i < 100 && !done; ++i) {
    done = elected();
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(done) << "the elect was taken after the client gave up";

  for (const char* value : {"course!elective", "=2", "course!elective=0", "course!elective=x"})
    EXPECT_EQ(ChildProcess::run({serverBinary(), "--delay", value}).status, 2) << value;
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

}  // namespace
}  // namespace apptest
