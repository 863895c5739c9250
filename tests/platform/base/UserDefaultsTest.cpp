/*
 * Tests UserDefaults kept as a JSON object file. The cases cover typed setters and getters whose
 * optional results tell absence apart, conversion between stored types, writing on synchronize or
 * on destruction, an owner-only 0600 file, starting empty from an unreadable file, and a failed
 * write being reported. UserDefaults::standard() is the instance of the AppContext that is alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/TestApp.h"

namespace {

using base::UserDefaults;
using nlohmann::json;

// The file under the home directory where the context's standard defaults are written.
std::string defaultsFile(const std::string& home) {
  return home + "/Library/Preferences/orvane.defaults.json";
}

// The first context writes part of its state through synchronize and the rest when it ends, namely
// the removal and ChangeDefinition. A second context on the same home reads everything back.
TEST(UserDefaults, SurvivesARestartInAnOwnerOnlyFile) {
  testsupport::TempDir home;
  {
    auto ctx = testsupport::bareContext(home.path());
    auto& d = UserDefaults::standard();
    EXPECT_EQ(&d, &ctx->userDefaults());
    d.setBool("isEnable3G", true);
    d.setInteger("DownDefinition", 2);
    d.setString("system_uuid", "5d1f-uuid");
    d.setDouble("volume", 0.75);
    d.setValue("user_alice", json{{"name", "alice"}, {"id", 7}});
    d.setValue("tags", json::array({"a", "b"}));
    d.setString("gone", "soon");
    EXPECT_TRUE(d.synchronize());
    d.remove("gone");
    // Not synchronized: written when the context ends.
    d.setInteger("ChangeDefinition", 1);
  }
  EXPECT_EQ(base::files::permissions(defaultsFile(home.path())), 0600);

  auto ctx = testsupport::bareContext(home.path());
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.getBool("isEnable3G"), true);
  EXPECT_EQ(d.getInteger("DownDefinition"), 2);
  EXPECT_EQ(d.getInteger("ChangeDefinition"), 1);
  EXPECT_EQ(d.getString("system_uuid"), "5d1f-uuid");
  EXPECT_EQ(d.getDouble("volume"), 0.75);
  json user, tags;
  ASSERT_TRUE(d.getValue("user_alice", user));
  EXPECT_EQ(user, (json{{"name", "alice"}, {"id", 7}}));
  ASSERT_TRUE(d.getValue("tags", tags));
  EXPECT_EQ(tags, json::array({"a", "b"}));
  EXPECT_FALSE(d.has("gone"));
  // keys() comes back sorted by byte, so the capitalised "ChangeDefinition" and "DownDefinition"
  // come before "isEnable3G".
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"ChangeDefinition", "DownDefinition", "isEnable3G",
                                                "system_uuid", "tags", "user_alice", "volume"}));
}

TEST(UserDefaults, SynchronizeWritesAtOnceAndDestructionWritesPendingChanges) {
  testsupport::TempDir dir;
  // The Prefs folder does not exist yet.
  std::string path = dir.path() + "/Prefs/defaults.json";  // folder made on first write
  {
    UserDefaults d(path);
    d.setString("HasPhoto", "0");
    // A setter alone does not touch the disk.
    EXPECT_FALSE(base::files::exists(path));
    ASSERT_TRUE(d.synchronize());
    // A second instance on the same path reads the file that was just written.
    EXPECT_EQ(UserDefaults(path).getString("HasPhoto"), "0");
    EXPECT_EQ(base::files::permissions(path), 0600);
    d.setInteger("download_42", 3);
  }
  UserDefaults again(path);
  EXPECT_EQ(again.getInteger("download_42"), 3);
  EXPECT_EQ(again.getString("HasPhoto"), "0");
}

// get* return nullopt for an absent key, while a stored false, 0 or "" counts as present.
TEST(UserDefaults, AbsenceIsToldApartFromFalseZeroAndEmpty) {
  testsupport::TempDir dir;
  UserDefaults d(dir.path() + "/d.json");
  d.setBool("false", false);
  d.setInteger("zero", 0);
  d.setDouble("zeroDouble", 0.0);
  d.setString("empty", "");

  EXPECT_FALSE(d.has("absent"));
  EXPECT_EQ(d.getBool("absent"), std::nullopt);
  EXPECT_EQ(d.getInteger("absent"), std::nullopt);
  EXPECT_EQ(d.getDouble("absent"), std::nullopt);
  EXPECT_EQ(d.getString("absent"), std::nullopt);
  json out;
  EXPECT_FALSE(d.getValue("absent", out));
  // The platform's shapes read absent as false / 0.
  EXPECT_FALSE(d.boolForKey("absent"));
  EXPECT_EQ(d.integerForKey("absent"), 0);
  EXPECT_EQ(d.doubleForKey("absent"), 0.0);

  EXPECT_TRUE(d.has("false"));
  EXPECT_EQ(d.getBool("false"), false);
  EXPECT_EQ(d.getInteger("zero"), 0);
  EXPECT_EQ(d.getDouble("zeroDouble"), 0.0);
  EXPECT_EQ(d.getString("empty"), "");

  // Setting null is removing; null inside a value and non-finite numbers
  // are refused and leave the old value.
  d.setValue("zero", json());
  EXPECT_FALSE(d.has("zero"));
  base::log::Capture log;
  // An array holding a null, NaN and infinity are each refused. Each leaves the old value in place
  // and logs "not stored".
  d.setValue("empty", json::array({1, nullptr}));
  d.setDouble("zeroDouble", std::nan(""));
  d.setDouble("zeroDouble", std::numeric_limits<double>::infinity());
  EXPECT_EQ(d.getString("empty"), "");
  EXPECT_EQ(d.getDouble("zeroDouble"), 0.0);
  EXPECT_TRUE(log.contains("not stored"));
}

// Each case stores one JSON value, then reads it back as every type. Text is read from its leading
// whitespace, sign and digits, and integer reading stops at the first non-digit, so "1.5kg" gives
// 1. Double reading takes the decimal part and exponent, and an overflowing integer clamps to the
// int64 maximum, while hex is not read. Bool is true for YES, true or a nonzero leading number.
// Numbers turn into their shortest text, so 3.0 gives "3", and containers give nullopt.
TEST(UserDefaults, ConvertsBetweenTypesAsThePlatformDid) {
  testsupport::TempDir dir;
  UserDefaults d(dir.path() + "/d.json");
  struct Case {
    const char* label;
    json stored;
    std::optional<bool> asBool;
    std::optional<int64_t> asInteger;
    std::optional<double> asDouble;
    std::optional<std::string> asString;
  };
  const Case cases[] = {
      {"leading digits", "12abc", true, 12, 12.0, "12abc"},
      {"no digits", "abc", false, 0, 0.0, "abc"},
      {"spaces and sign", "  -7x", true, -7, -7.0, "  -7x"},
      {"decimal text", "1.5kg", true, 1, 1.5, "1.5kg"},
      {"exponent text", "2e3", true, 2, 2000.0, "2e3"},
      {"zero text", "0", false, 0, 0.0, "0"},
      {"zeros then digit", "007", true, 7, 7.0, "007"},
      {"YES", "YES", true, 0, 0.0, "YES"},
      {"true text", "true", true, 0, 0.0, "true"},
      {"no", "no", false, 0, 0.0, "no"},
      {"huge text clamps", "99999999999999999999", true, std::numeric_limits<int64_t>::max(), 1e20,
       "99999999999999999999"},
      {"hex is not read", "0x1F", false, 0, 0.0, "0x1F"},
      {"integer", 5, true, 5, 5.0, "5"},
      {"negative integer", -3, true, -3, -3.0, "-3"},
      {"zero", 0, false, 0, 0.0, "0"},
      {"double", 2.5, true, 2, 2.5, "2.5"},
      {"whole double", 3.0, true, 3, 3.0, "3"},
      {"small double", 0.1, true, 0, 0.1, "0.1"},
      {"true", true, true, 1, 1.0, "1"},
      {"false", false, false, 0, 0.0, "0"},
      {"dictionary", json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"array", json::array({1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Overwrites the same key on each pass. getValue returns the stored JSON unchanged.
    d.setValue("k", c.stored);
    EXPECT_EQ(d.getBool("k"), c.asBool);
    EXPECT_EQ(d.getInteger("k"), c.asInteger);
    EXPECT_EQ(d.getDouble("k"), c.asDouble);
    EXPECT_EQ(d.getString("k"), c.asString);
    json out;
    EXPECT_TRUE(d.getValue("k", out));
    EXPECT_EQ(out, c.stored);
  }
}

// A file that does not hold JSON loads as empty and logs the problem. The next write replaces it,
// and its mode goes from 0644 to 0600.
TEST(UserDefaults, AnUnreadableFileStartsEmptyAndIsReplacedOnWrite) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/d.json";
  ASSERT_TRUE(base::files::writeFileAtomically(path, "{ not json", 0644));
  base::log::Capture log;
  {
    UserDefaults d(path);
    EXPECT_TRUE(d.keys().empty());
    EXPECT_TRUE(log.contains("not a JSON object"));
    d.setInteger("DownDefinition", 1);
  }
  EXPECT_EQ(base::files::permissions(path), 0600);
  EXPECT_EQ(UserDefaults(path).getInteger("DownDefinition"), 1);
}

TEST(UserDefaults, SynchronizeReportsAFailedWrite) {
  testsupport::TempDir dir;
  ASSERT_TRUE(base::files::writeFileAtomically(dir.path() + "/file", "x"));
  base::log::Capture log;
  // The parent path is a regular file, so writing fails.
  UserDefaults d(dir.path() + "/file/d.json");  // its folder is a file
  d.setBool("isEnable3G", true);
  EXPECT_FALSE(d.synchronize());
  // A failed synchronize makes no change to the in-memory value.
  EXPECT_TRUE(d.getBool("isEnable3G").value_or(false));  // the value is kept in memory
}

}  // namespace
