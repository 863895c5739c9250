// A member's database file that does not read (text, a file cut short or
// cut to nothing, a folder in its place) never keeps the member out: it is set aside beside
// itself under a name that replaces nothing, with its journal, and a new
// database with every table takes its place. The database in use is not
// touched meanwhile; a disk too full for the new one leaves the old file
// where it was.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/store/SqliteManager.h"
#include "platform/base/Files.h"
#include "tests/core/DbTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

using dbtest::sqliteCli;
namespace files = base::files;

const char* kTables = "select count(*) from sqlite_master where type = 'table' and name <> 'sqlite_sequence';";

// A database of the member's with enough rows to span many pages.
std::string wholeDatabase(const std::string& path) {
  sqliteCli(path,
            "create table scorm_study (id integer primary key, course_sco_id varchar, learn_times integer);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
            "insert into scorm_study (course_sco_id, learn_times) select '1001_sco' || i, i from n;");
  return files::readFile(path).value_or("");
}

TEST(DamagedDatabaseTest, AFileThatDoesNotReadIsSetAsideAndANewOneTakesItsPlace) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto& db = SqliteManager::sharedManager();
  const std::string folder = files::join(app.home(), "member/db");
  ASSERT_TRUE(files::createDirectories(folder));
  const std::string path = files::join(folder, "Orvane.sqlite");
  const std::string whole = wholeDatabase(path);
  ASSERT_GT(whole.size(), 32u << 10);
  // The database in use stays the current one throughout.
  ASSERT_EQ(db.createDatabase(files::join(app.home(), "current.sqlite")), SqliteManager::Tables::Made);
  auto inUse = db.queue();

  struct Case {
    const char* what;
    std::optional<std::string> content;  // nullopt: a folder
    const char* setAside;
  };
  for (const Case& c : {Case{"a file of text", std::string("这不是数据库\nnot a database either\n"),
                             "Orvane.unreadable.sqlite"},
                        Case{"a file cut in half", whole.substr(0, whole.size() / 2), "Orvane.unreadable-2.sqlite"},
                        Case{"a folder", std::nullopt, "Orvane.unreadable-3.sqlite"},
                        Case{"a file cut to nothing", std::string(), "Orvane.unreadable-4.sqlite"}}) {
    SCOPED_TRACE(c.what);
    files::removeAll(path);
    if (c.content) {
      ASSERT_TRUE(files::writeFileAtomically(path, *c.content));
    } else {
      ASSERT_TRUE(files::createDirectories(files::join(path, "inside")));
      // A journal left beside it belongs to it, never to the new file.
      ASSERT_TRUE(files::writeFileAtomically(path + "-journal", "its journal"));
    }
    SqliteManager::Opened opened = db.openAside(path);
    EXPECT_EQ(opened.tables, SqliteManager::Tables::Made);
    ASSERT_TRUE(opened.queue);
    EXPECT_EQ(opened.setAside, c.setAside);
    EXPECT_EQ(db.queue(), inUse) << "opened aside, not in use yet";

    const std::string aside = files::join(folder, c.setAside);
    if (c.content) {
      EXPECT_EQ(files::readFile(aside), c.content) << "kept whole";
    } else {
      EXPECT_TRUE(files::isDirectory(files::join(aside, "inside")));
      EXPECT_EQ(files::readFile(aside + "-journal"), std::string("its journal"));
    }
    EXPECT_FALSE(files::exists(path + "-journal"));
    opened.queue.reset();
    EXPECT_EQ(sqliteCli(path, kTables), "13\n") << "a new database with every table";
  }
  EXPECT_EQ(files::listDirectory(folder),
            (std::vector<std::string>{"Orvane.sqlite", "Orvane.unreadable-2.sqlite", "Orvane.unreadable-3.sqlite",
                                      "Orvane.unreadable-3.sqlite-journal", "Orvane.unreadable-4.sqlite",
                                      "Orvane.unreadable.sqlite"}))
      << "nothing set aside was written over, nothing left under a working name";

  // A database that reads keeps its rows and nothing is set aside.
  ASSERT_EQ(sqliteCli(path, "insert into scorm_study (course_sco_id, learn_times) values ('1001_a', 3);"), "");
  SqliteManager::Opened again = db.openAside(path);
  EXPECT_EQ(again.tables, SqliteManager::Tables::Made);
  EXPECT_EQ(again.setAside, "");
  again.queue.reset();
  EXPECT_EQ(sqliteCli(path, "select course_sco_id, learn_times from scorm_study;"), "1001_a|3\n");
}

// The new database is made whole before the old one moves: on a disk too
// full for it the file stays as it was and the answer says Full; with room
// the member's database is replaced.
TEST(DamagedDatabaseTest, ADiskTooFullForTheNewDatabaseLeavesTheOldFileAsItWas) {
  testsupport::SmallFileSystem disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto& db = SqliteManager::sharedManager();
  const std::string folder = files::join(disk.path(), "db");
  ASSERT_TRUE(files::createDirectories(folder));
  const std::string path = files::join(folder, "Orvane.sqlite");
  ASSERT_TRUE(files::writeFileAtomically(path, "not a database\n"));

  ASSERT_TRUE(disk.fill());
  SqliteManager::Opened full = db.openAside(path);
  EXPECT_EQ(full.tables, SqliteManager::Tables::Full);
  EXPECT_FALSE(full.queue);
  EXPECT_EQ(full.setAside, "");
  EXPECT_EQ(files::readFile(path), std::string("not a database\n"));
  EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"Orvane.sqlite"});

  // A new member's first database on that disk: nothing is left at its
  // name (an empty file there would read as a database cut to nothing).
  const std::string first = files::join(folder, "first.sqlite");
  EXPECT_EQ(db.openAside(first).tables, SqliteManager::Tables::Full);
  EXPECT_FALSE(files::exists(first));

  disk.unfill();
  SqliteManager::Opened made = db.openAside(path);
  EXPECT_EQ(made.tables, SqliteManager::Tables::Made);
  EXPECT_EQ(made.setAside, "Orvane.unreadable.sqlite");
  EXPECT_EQ(files::readFile(files::join(folder, "Orvane.unreadable.sqlite")), std::string("not a database\n"));
  // With room, the new member's database is made, with nothing set aside.
  SqliteManager::Opened fresh = db.openAside(first);
  EXPECT_EQ(fresh.tables, SqliteManager::Tables::Made);
  EXPECT_EQ(fresh.setAside, "");
  EXPECT_EQ(files::permissions(first), 0600);
}

}  // namespace
