#pragma once
// Shared pieces of the service-hub tests: a signed-in demo user (folder
// tree, database, Login) against the sample server, on Wi-Fi, and small
// helpers to run a command line tool as an independent check.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "SampleServer.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace hubtest {

inline constexpr const char* kUserID = "10001";
inline constexpr const char* kUserUuid = "8d1e4f2a-6b3c-4e7d-a1f0-2c9b5e7d3a61";

// Single-quoted for the shell.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The key as openssl wants it: hexadecimal digits.
inline std::string hexKey(const std::string& key) {
  std::string hex;
  char two[3];
  for (unsigned char c : key) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

// A member signed in the way a remembered sign-in is restored at start
// without a network (no server asked), then on Wi-Fi: their folder and
// database open. A member's requests go out only while one is. False when
// the sign-in did not commit.
inline bool restoreMember(const std::string& id, const nlohmann::json& record) {
  auto& defaults = base::UserDefaults::standard();
  defaults.setString("host", base::AppContext::current().settings().baseUrl());
  defaults.setString("userID", id);
  defaults.setValue("user_" + id, record);
  defaults.synchronize();
  net::Reachability::shared().setOverride(net::NetworkStatus::None);
  std::optional<bool> restored;
  DataManager::sharedManager().verifyUserPermissions([&restored](bool ok) { restored = ok; });
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  return restored == true && DataManager::sharedManager().isSignedIn();
}

// The demo user (zhangwei, 10001) signed in so.
inline bool signInDemoUser() {
  return restoreMember(kUserID, nlohmann::json{{"id", 10001}, {"uuid", kUserUuid}, {"status", 1}});
}

class HubTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    openUser();
  }
  // On Wi-Fi, the demo user signed in through the sample server: their
  // folder and database open (also after app().restart(), which the
  // server outlives). A member's requests go out only while one is.
  void openUser() {
    ASSERT_TRUE(signInDemoUser());
    ASSERT_EQ(FileManager::sharedManager().QoDownloadPath(), *FileManager::sharedManager().userFolderFor(kUserID));
    ASSERT_TRUE(SqliteManager::sharedManager().queue());
    ASSERT_EQ(DataManager::sharedManager().login.load()->uuid, kUserUuid);
  }

  sample::Server& server() { return app().server(); }
  DataManager& hub() { return DataManager::sharedManager(); }
  std::string userFolder() { return FileManager::sharedManager().QoDownloadPath(); }
  std::string jsonFile(const std::string& name) { return base::files::join(userFolder(), "json/" + name); }
  std::string device(const std::string& pathAndQuery) { return app().baseUrl() + "/device/" + pathAndQuery; }
  void offline() { net::Reachability::shared().setOverride(net::NetworkStatus::None); }
  void online() { net::Reachability::shared().setOverride(net::NetworkStatus::WiFi); }
  bool waitFor(const std::function<bool()>& done) { return app().loop().runUntil(done, 20.0); }
  std::string cli(const std::string& sql) {
    const std::string db = FileManager::sharedManager().databasePath();
    return testsupport::runCommand("sqlite3 -batch -noheader " + quoted(db) + " " + quoted(sql) + " 2>&1");
  }
  // Runs a statement of fixed text on the user's database.
  bool exec(const std::string& statement) {
    bool ok = false;
    SqliteManager::sharedManager().executeUpdateWithSql(SqlStatement(statement), [&](bool done) { ok = done; });
    return ok;
  }
};

}  // namespace hubtest
