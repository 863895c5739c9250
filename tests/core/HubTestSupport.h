#pragma once
// Shared pieces of the service-hub tests: a signed-in demo user (folder
// tree, database, Login) against the sample server, on Wi-Fi, and small
// helpers to run a command line tool as an independent check.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "SampleServer.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Files.h"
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

class HubTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    openUser();
  }
  // On Wi-Fi, the user's folder and database open and the user signed in
  // (also after app().restart(), which the server outlives).
  void openUser() {
    net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
    ASSERT_TRUE(FileManager::sharedManager().createAllDirectory(kUserID));
    SqliteManager::sharedManager().createDatabase();
    ASSERT_TRUE(SqliteManager::sharedManager().queue());
    DataManager::sharedManager().login =
        Login::initWithDictionary(nlohmann::json{{"id", 10001}, {"uuid", kUserUuid}, {"status", 1}});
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
