/*
 * Checks the application context, settings and logging. An AppContext built from Options becomes
 * the current context for as long as it lives. It builds one instance per type on demand through
 * single<T>() and creates Documents, Library and tmp below its home. When it ends, its singles are
 * destroyed and no current context remains. Settings come in layers: a file, then environment
 * variables, then command-line options; parse reports each bad option as one line. The log tests
 * change the process-wide writer and threshold, so each test puts them back before its checks.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Settings.h"
#include "tests/support/TestApp.h"

namespace {

// Counts constructions and destructions in statics, so a test can see that single<Counter>()
// builds one instance and that the context destroys it once.
struct Counter {
  static int made;
  static int destroyed;
  Counter() { ++made; }
  ~Counter() { ++destroyed; }
  int value = 0;
};
int Counter::made = 0;
int Counter::destroyed = 0;

struct NeedsContext {
  // Takes the context in its constructor, so single<NeedsContext>() must pass the owning context
  // to the types it builds; the test then compares home.
  explicit NeedsContext(base::AppContext& c) : home(c.home()) {}
  std::string home;
};

TEST(AppContext, OwnsOneInstanceOfEachSingleAndHomeFolders) {
  testsupport::TempDir home;
  // The statics outlive each test and other tests also build Counters, so both counts are reset
  // here first.
  Counter::made = Counter::destroyed = 0;
  {
    base::AppContext::Options o;
    o.home = home.path();
    o.virtualClock = true;
    // The enclosing scope ends the context, so the checks after it see the singles destroyed and
    // no current context.
    base::AppContext ctx(std::move(o));
    EXPECT_EQ(&base::AppContext::current(), &ctx);
    ctx.single<Counter>().value = 7;
    // Setting the value through ctx and reading it through current() shows that both reach the
    // same instance.
    EXPECT_EQ(base::AppContext::current().single<Counter>().value, 7);
    // Two lookups above built only one Counter.
    EXPECT_EQ(Counter::made, 1);
    EXPECT_EQ(ctx.single<NeedsContext>().home, home.path());
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/Documents"));
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/Library"));
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/tmp"));
  }
  EXPECT_EQ(Counter::destroyed, 1);
  // currentIfAny answers null, rather than failing, once no context exists.
  EXPECT_EQ(base::AppContext::currentIfAny(), nullptr);
}

// A home given relative to the current folder (--home ../homes/x) is the
// same folder as given absolute: every path below it is absolute, so a file
// address made of one names the file from anywhere.
TEST(AppContext, ARelativeHomeIsMadeAbsoluteAtOnce) {
  testsupport::TempDir home;
  // weakly_canonical resolves links in the temp path, so the expected value matches the absolute
  // home the context keeps.
  const std::string absolute = std::filesystem::weakly_canonical(home.path()).string();
  base::AppContext::Options o;
  o.home = std::filesystem::relative(absolute, std::filesystem::current_path()).string();
  // Makes sure the test really hands over a relative home.
  ASSERT_NE(o.home[0], '/');
  o.virtualClock = true;
  base::AppContext ctx(std::move(o));
  EXPECT_EQ(ctx.home(), absolute);
  EXPECT_EQ(ctx.documentsDirectory(), absolute + "/Documents");
  EXPECT_EQ(base::files::fileAddressOf(ctx.tmpDirectory()).rfind("file:///", 0), 0u);
}

TEST(AppContext, EachContextStartsFresh) {
  testsupport::TempDir home;
  // Two contexts in turn over the same home: the second must read 0, so the 5 set through the
  // first is not carried over.
  for (int i = 0; i < 2; ++i) {
    base::AppContext::Options o;
    o.home = home.path();
    base::AppContext ctx(std::move(o));
    EXPECT_EQ(ctx.single<Counter>().value, 0);
    ctx.single<Counter>().value = 5;
  }
}

// What a pending task holds is released as the loop goes; something that
// asks for the main loop on its way out (a layer cancelling its animations)
// is told there is none.
struct AsksForTheLoopWhenDestroyed {
  // Points at the test's flag, which lives in the test body and outlasts this object.
  bool* sawLoop;
  ~AsksForTheLoopWhenDestroyed() { *sawLoop = base::RunLoop::mainIfAny() != nullptr; }
};

TEST(AppContext, ATaskReleasedWithTheLoopFindsNoLoop) {
  testsupport::TempDir home;
  // Starts true, so the check also fails if the destructor never runs.
  bool sawLoop = true;
  {
    base::AppContext::Options o;
    o.home = home.path();
    o.virtualClock = true;
    base::AppContext ctx(std::move(o));
    // held is destroyed before ctx, which leaves the task's captured copy as the last owner; the
    // destructor therefore runs while the context tears down its loop.
    auto held = std::make_shared<AsksForTheLoopWhenDestroyed>(AsksForTheLoopWhenDestroyed{&sawLoop});
    // Posted 60 seconds ahead on the virtual clock, so the task never runs and is still pending
    // when the context ends.
    ctx.mainLoop().postAt(ctx.mainLoop().now() + 60, [held] {});
  }
  EXPECT_FALSE(sawLoop);
}

TEST(Settings, FileThenEnvironmentThenOptions) {
  testsupport::TempDir dir;
  std::string file = dir.path() + "/s.conf";
  // The file gives four keys; the environment and the options below override probe_host and
  // base_url.
  std::ofstream(file) << "# comment\nbase_url = http://file/tm\nprobe_host = file-host\ncipher_key = abcdefgh\nhttp_timeout = 12.5\n";
  // The environment beats the file for probe_host and supplies help_url, which the --set option
  // then overrides.
  setenv("ORVANE_PROBE_HOST", "env-host", 1);
  setenv("ORVANE_HELP_URL", "http://env/help", 1);
  std::vector<std::string> rest;
  // Arguments it does not know (--script x) come back in rest, in order.
  auto s = base::Settings::load({"--settings", file, "--base-url", "http://opt/tm", "--set", "help_url=http://opt/help",
                                 "--script", "x"},
                                &rest);
  // Removed before the checks so they do not reach later tests.
  unsetenv("ORVANE_PROBE_HOST");
  unsetenv("ORVANE_HELP_URL");
  EXPECT_EQ(s.baseUrl(), "http://opt/tm");
  EXPECT_EQ(s.get("probe_host"), "env-host");
  EXPECT_EQ(s.get("help_url"), "http://opt/help");
  // http_timeout comes only from the file and is read as a number; 0 is the fallback when the key
  // is absent.
  EXPECT_DOUBLE_EQ(s.getDouble("http_timeout", 0), 12.5);
  EXPECT_EQ(rest, (std::vector<std::string>{"--script", "x"}));
  // Secrets never show in the description.
  EXPECT_EQ(s.describe().find("abcdefgh"), std::string::npos);
}

TEST(Settings, SetupMistakesAreOneLineErrors) {
  testsupport::TempDir dir;
  const std::string missing = dir.path() + "/missing.conf";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{"--set", "http_timeout=5", "--base-url", "https://academy.example/tm"}, ""},
      {{"--set", "probe_host=academy.example:8080", "--set", "push_app_id=1234"}, ""},
      {{"--settings", missing}, "cannot read the settings file " + missing},
      {{"--home"}, "--home needs a value"},
      {{"--set", "colour=blue"}, "unknown setting \"colour\" (--help lists the settings)"},
      {{"--set", "timeout"}, "--set needs key=value, not \"timeout\""},
      {{"--set", "http_timeout=soon"}, "setting http_timeout = \"soon\" is not a number of seconds (0 or more)"},
      {{"--set", "http_timeout=-1"}, "setting http_timeout = \"-1\" is not a number of seconds (0 or more)"},
      {{"--base-url", "academy.example/tm"}, "setting base_url = \"academy.example/tm\" is not an http:// or https:// address"},
      {{"--base-url", ""}, "setting base_url = \"\" may not be empty"},
      {{"--set", "help_url="}, ""},  // unset: follows the portal
      {{"--set", "probe_host=host:99999"}, "setting probe_host = \"host:99999\" is not a host or host:port"},
      {{"--set", "push_app_id=12a"}, "setting push_app_id = \"12a\" is not a whole number"},
      {{"--set", "zip_name_charset=CP932"}, ""},
      {{"--set", "zip_name_charset=klingon"},
       "setting zip_name_charset = \"klingon\" is not a character set this system knows"},
      // A secret is never repeated, not even when it is wrong.
      {{"--set", "cipher_key=short"}, "setting cipher_key = \"********\" must be exactly 8 characters"},
  };
  // Each case gets a fresh Settings, so an earlier accepted case cannot make a later one pass.
  for (const auto& c : cases) {
    base::Settings s;
    std::string error;
    std::vector<std::string> rest;
    bool ok = base::Settings::parse(c.args, s, &rest, error);
    // ok must be true exactly when no error is expected; on failure the first argument and the
    // message are printed.
    EXPECT_EQ(ok, c.error.empty()) << c.args[0] << " " << error;
    EXPECT_EQ(error, c.error);
    // Every message, accepted or not, must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Settings, InstalledFileProvidesEveryCommonKey) {
  // load() with no arguments; the test expects every common key to be present and the cipher key
  // to have 8 characters, the length parse requires.
  auto s = base::Settings::load();
  for (const char* key : {base::Settings::kBaseUrl, base::Settings::kCipherKey, base::Settings::kDigestWord,
                          base::Settings::kHelpUrl, base::Settings::kUpgradeManifestUrl, base::Settings::kBundleVersion,
                          base::Settings::kHttpTimeout})
    EXPECT_TRUE(s.find(key).has_value()) << key;
  EXPECT_EQ(s.cipherKey().size(), 8u);
}

TEST(Log, LinesCarryTheirTimeAndLevelAndTheThresholdFilters) {
  std::vector<std::string> written;
  // Lines that reach the writer are collected in written and filtered by the Warning threshold,
  // while the Capture sees every line.
  base::log::setWriter([&](const std::string& line) { written.push_back(line); });
  base::log::setThreshold(base::log::Level::Warning);
  base::log::Capture capture(false);
  base::log::format("routine %d", 1);
  base::log::warning("request failed: %s", "GET http://x/");
  base::log::error("disk full");
  base::log::debug("detail");
  // Restored before the checks, so a failed assertion does not leave the logger changed for later
  // tests.
  base::log::setThreshold(base::log::Level::Info);
  base::log::setWriter(nullptr);

  ASSERT_EQ(written.size(), 2u);
  // Each written line starts with a date and a time to the millisecond.
  const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  EXPECT_TRUE(std::regex_search(written[0], stamp)) << written[0];
  // The level name is padded to five characters and followed by a space, and each line ends with a
  // newline.
  EXPECT_NE(written[0].find(" WARN  request failed: GET http://x/\n"), std::string::npos) << written[0];
  EXPECT_NE(written[1].find(" ERROR disk full\n"), std::string::npos) << written[1];
  // Captures (what tests read) see every line, bare.
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"routine 1", "request failed: GET http://x/", "disk full", "detail"}));

  base::log::Level level;
  EXPECT_TRUE(base::log::parseLevel("warn", level));
  EXPECT_EQ(level, base::log::Level::Warning);
  // parseLevel returns false for a name it does not know.
  EXPECT_FALSE(base::log::parseLevel("loud", level));
}

TEST(Log, TextFromOutsideStaysOneLineOfText) {
  std::vector<std::string> written;
  base::log::setWriter([&](const std::string& line) { written.push_back(line); });
  base::log::Capture capture(false);
  // What a server may send: a NUL, a terminal escape, a line that would pose
  // as a line of its own; a tab and text in other scripts stay as they are.
  using namespace std::string_literals;
  // The s suffix makes a std::string whose length counts the embedded NUL; a plain literal would
  // stop at it.
  base::log::line("answer = a\0b\x1b[2J\x7f\r\nINFO  forged\tline 课程\n"s);
  base::log::setWriter(nullptr);

  // Control bytes become \xNN escapes and CR and LF become \r and \n, so the forged INFO stays
  // inside one line; the tab and the multibyte characters pass through, and the final newline of
  // the input is dropped.
  const std::string expected = "answer = a\\x00b\\x1b[2J\\x7f\\r\\nINFO  forged\tline 课程";
  ASSERT_EQ(written.size(), 1u);
  // Adding 7 skips " INFO  ", which leaves only the message and its newline.
  EXPECT_EQ(written[0].substr(written[0].find(" INFO  ") + 7), expected + "\n");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{expected});
}

// A failure is logged before its caller reads errno to say why (a full
// disk): the line, whatever its writer does, leaves errno as it was.
TEST(Log, ALineLeavesErrnoAsItWas) {
  // The writer overwrites errno, so the test sees whether line() puts it back.
  base::log::setWriter([](const std::string&) { errno = EBADF; });
  errno = ENOSPC;
  base::log::line("cannot write: no room");
  // Read before setWriter, which could itself change errno.
  const int after = errno;
  base::log::setWriter(nullptr);
  EXPECT_EQ(after, ENOSPC);
}

}  // namespace
