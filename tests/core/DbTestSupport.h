#pragma once
// Shared pieces of the database tests: a fresh application context (no
// server) with the user's database opened in its temporary home, and the
// sqlite3 command line as an independent reader of the file.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/store/SqliteManager.h"
#include "platform/base/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace dbtest {

// Runs `sql` through the sqlite3 command line on the file and answers what
// it printed (one row per line, columns joined by "|").
inline std::string sqliteCli(const std::string& dbPath, const std::string& sql) {
  const std::string script = dbPath + ".cli.sql";
  base::files::writeFileAtomically(script, sql + "\n");
  std::string out = testsupport::runCommand("sqlite3 -batch -noheader '" + dbPath + "' < '" + script + "' 2>&1");
  base::files::removeAll(script);
  return out;
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
    dbPath_ = base::files::join(app_->home(), "test.sqlite");
    SqliteManager::sharedManager().createDatabase(dbPath_);
    ASSERT_TRUE(SqliteManager::sharedManager().queue());
  }
  void TearDown() override { app_.reset(); }

  testsupport::TestApp& app() { return *app_; }
  const std::string& dbPath() const { return dbPath_; }
  SqliteManager& db() { return SqliteManager::sharedManager(); }
  std::string cli(const std::string& sql) { return sqliteCli(dbPath_, sql); }

 private:
  std::unique_ptr<testsupport::TestApp> app_;
  std::string dbPath_;
};

}  // namespace dbtest
