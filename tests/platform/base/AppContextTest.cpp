#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "tests/support/TestApp.h"

namespace {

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
  explicit NeedsContext(base::AppContext& c) : home(c.home()) {}
  std::string home;
};

TEST(AppContext, OwnsOneInstanceOfEachSingleAndHomeFolders) {
  testsupport::TempDir home;
  Counter::made = Counter::destroyed = 0;
  {
    base::AppContext::Options o;
    o.home = home.path();
    o.virtualClock = true;
    base::AppContext ctx(std::move(o));
    EXPECT_EQ(&base::AppContext::current(), &ctx);
    ctx.single<Counter>().value = 7;
    EXPECT_EQ(base::AppContext::current().single<Counter>().value, 7);
    EXPECT_EQ(Counter::made, 1);
    EXPECT_EQ(ctx.single<NeedsContext>().home, home.path());
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/Documents"));
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/Library"));
    EXPECT_TRUE(base::files::isDirectory(home.path() + "/tmp"));
  }
  EXPECT_EQ(Counter::destroyed, 1);
  EXPECT_EQ(base::AppContext::currentIfAny(), nullptr);
}

TEST(AppContext, EachContextStartsFresh) {
  testsupport::TempDir home;
  for (int i = 0; i < 2; ++i) {
    base::AppContext::Options o;
    o.home = home.path();
    base::AppContext ctx(std::move(o));
    EXPECT_EQ(ctx.single<Counter>().value, 0);
    ctx.single<Counter>().value = 5;
  }
}

TEST(Settings, FileThenEnvironmentThenOptions) {
  testsupport::TempDir dir;
  std::string file = dir.path() + "/s.conf";
  std::ofstream(file) << "# comment\nbase_url = http://file/tm\nprobe_host = file-host\ncipher_key = abcdefgh\nhttp_timeout = 12.5\n";
  setenv("ORVANE_PROBE_HOST", "env-host", 1);
  setenv("ORVANE_HELP_URL", "http://env/help", 1);
  std::vector<std::string> rest;
  auto s = base::Settings::load({"--settings", file, "--base-url", "http://opt/tm", "--set", "help_url=http://opt/help",
                                 "--script", "x"},
                                &rest);
  unsetenv("ORVANE_PROBE_HOST");
  unsetenv("ORVANE_HELP_URL");
  EXPECT_EQ(s.baseUrl(), "http://opt/tm");
  EXPECT_EQ(s.get("probe_host"), "env-host");
  EXPECT_EQ(s.get("help_url"), "http://opt/help");
  EXPECT_DOUBLE_EQ(s.getDouble("http_timeout", 0), 12.5);
  EXPECT_EQ(rest, (std::vector<std::string>{"--script", "x"}));
  // Secrets never show in the description.
  EXPECT_EQ(s.describe().find("abcdefgh"), std::string::npos);
}

TEST(Settings, InstalledFileProvidesEveryCommonKey) {
  auto s = base::Settings::load();
  for (const char* key : {base::Settings::kBaseUrl, base::Settings::kCipherKey, base::Settings::kDigestWord,
                          base::Settings::kHelpUrl, base::Settings::kUpgradeManifestUrl, base::Settings::kBundleVersion,
                          base::Settings::kHttpTimeout})
    EXPECT_TRUE(s.find(key).has_value()) << key;
  EXPECT_EQ(s.cipherKey().size(), 8u);
}

}  // namespace
