#pragma once
// Shared pieces of the database tests: a fresh application context (no
// server) with the user's database opened in its temporary home, and the
// sqlite3 command line as an independent reader of the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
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

// Writes zeros over a page (numbered from 1) of the database file, as a
// disk that lost it would leave it; false when the file could not be written.
inline bool zeroPage(const std::string& dbPath, int64_t page) {
  const int64_t size = std::stoll(sqliteCli(dbPath, "pragma page_size;"));
  std::fstream file(dbPath, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * size);
  const std::string zeros(static_cast<size_t>(size), '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  return file.good();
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
