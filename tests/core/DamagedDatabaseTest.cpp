// A member's database file that does not read (text, a file cut short or
// cut to nothing, a folder in its place) never keeps the member out: it is set aside beside
// itself under a name that replaces nothing, with its journal, and a new
// database with every table takes its place. The database in use is not
// touched meanwhile; a disk too full for the new one leaves the old file
// where it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/SqliteManager.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "tests/core/DbTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

using dbtest::sqliteCli;
namespace files = base::files;

const char* kTables = "select count(*) from sqlite_master where type = 'table' and name <> 'sqlite_sequence';";

// Where the member's database lies in the test's home (its folder made);
// "" when the folder cannot be made.
std::string memberDatabasePath(testsupport::TestApp& app) {
  const std::string folder = files::join(app.home(), "member/db");
  return files::createDirectories(folder) ? files::join(folder, "Orvane.sqlite") : "";
}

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
  const std::string path = memberDatabasePath(app);
  ASSERT_FALSE(path.empty());
  const std::string folder = files::parentPath(path);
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

// A member's database as the client makes it, with study not yet sent:
// two lessons of course 1001 holding 900 s, the record sent last (its
// answer never came), `sent` more study rows whose study went before, and
// 3,000 catalogue rows (with the index on their id).
void memberDatabase(const std::string& path, int sent = 0) {
  SqliteManager::Opened made = SqliteManager::sharedManager().openAside(path);
  ASSERT_EQ(made.tables, SqliteManager::Tables::Made);
  made.queue.reset();
  ASSERT_EQ(sqliteCli(path,
                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                      "insert into course (id, course_name, course_introduction) "
                      "select i, '课程' || i, printf('%.200c', 'x') from n;"
                      "insert into scorm (course_id, sco_id, course_sco_id, sco_name, type) values "
                      "(1001, 'c1', '', '第一章', '1'), (1001, 'sco01', '1001_sco01', '第一节', '2'), "
                      "(1001, 'sco02', '1001_sco02', '第二节', '2'), (1002, 'sco09', '1002_sco09', '导论', '2');"
                      "insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time, "
                      "lesson_location, last_learn_time) values "
                      "('1001_sco01', '5001', 2, 600, 120, '2026-01-05 10:00:00'), "
                      "('1001_sco02', '5001', 1, 300, 45, '2026-01-05 11:00:00');"
                      "with recursive n(i) as (select 1 where " + std::to_string(sent) +
                          " > 0 union all select i + 1 from n where i < " + std::to_string(sent) +
                          ") insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time, "
                          "lesson_location, last_learn_time) select '1002_sco09', '6' || i, 0, 0, i, "
                          "'2025-12-01 08:00:00' from n;"
                          "insert into study_sync (datetime, record, carried, answered) values "
                          "('2026-01-05 09:00:00', '{\"status\":\"1\"}', '[]', 0);"),
            "");
}

int64_t number(const std::string& text) { return text.empty() ? -1 : std::stoll(text); }

const char* kUnsent =
    "select course_sco_id, user_course_id, learn_times, session_time, lesson_location from scorm_study "
    "where session_time > 0 order by id;";
const char* kUnsentRows = "1001_sco01|5001|2|600|120\n1001_sco02|5001|1|300|45\n";

// A damaged page costs only what is on it: before the file is set aside,
// what of the member's unsent study still reads (the study rows with
// their counters and positions, the lessons of their course, the record
// sent last whose answer never came) goes into the new database. A
// record sent last that does not read takes the counters with it (they
// may be what the server counted already), never more.
TEST(DamagedDatabaseTest, TheStudyThatStillReadsGoesIntoTheNewDatabase) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  const std::string path = memberDatabasePath(app);
  ASSERT_FALSE(path.empty());
  const std::string folder = files::parentPath(path);
  struct Case {
    const char* what;
    int sent;             // study rows sent before
    const char* damaged;  // the page zeroed: the root of this object, or a leaf of it (with `leaf`)
    bool leaf;
    SqliteManager::Kept kept;
    const char* unsent;   // what the new database holds unsent
    bool record;          // the record sent last goes again
  };
  for (const Case& c :
       {Case{"the catalogue's index", 0, "course_id_index", false, SqliteManager::Kept::All, kUnsentRows, true},
        Case{"a page of the study rows sent before", 600, "scorm_study", true, SqliteManager::Kept::Part,
             kUnsentRows, true},
        Case{"the record sent last", 0, "study_sync", false, SqliteManager::Kept::Part, "", false}}) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files::listDirectory(folder)) files::removeAll(files::join(folder, name));
    memberDatabase(path, c.sent);
    int64_t page = number(sqliteCli(path, std::string("select rootpage from sqlite_master where name = '") +
                                              c.damaged + "';"));
    int64_t lost = 0;
    if (c.leaf) {
      // A leaf in the middle of the table, away from the unsent rows.
      const std::string leaves = sqliteCli(path, std::string("select pageno, ncell from dbstat where name = '") +
                                                     c.damaged + "' and pagetype = 'leaf' order by pageno;");
      std::vector<std::pair<int64_t, int64_t>> found;
      std::istringstream lines(leaves);
      for (std::string line; std::getline(lines, line);)
        found.emplace_back(std::stoll(line.substr(0, line.find('|'))), std::stoll(line.substr(line.find('|') + 1)));
      ASSERT_GE(found.size(), 3u) << leaves;
      page = found[found.size() / 2].first;
      lost = found[found.size() / 2].second;
    }
    ASSERT_GT(page, 1);
    ASSERT_TRUE(dbtest::zeroPage(path, page));
    ASSERT_NE(sqliteCli(path, "pragma quick_check;"), "ok\n") << "the file does not read whole";
    const std::string damagedFile = files::readFile(path).value_or("");

    SqliteManager::Opened opened = SqliteManager::sharedManager().openAside(path);
    ASSERT_EQ(opened.tables, SqliteManager::Tables::Made);
    EXPECT_EQ(opened.setAside, "Orvane.unreadable.sqlite");
    EXPECT_EQ(opened.fault, SqliteManager::Fault::Unreadable);
    EXPECT_EQ(opened.study, c.kept);
    opened.queue.reset();

    EXPECT_EQ(sqliteCli(path, "pragma quick_check;"), "ok\n");
    EXPECT_EQ(sqliteCli(path, kUnsent), c.unsent);
    EXPECT_EQ(number(sqliteCli(path, "select count(*) from scorm_study;")), 2 + c.sent - lost);
    EXPECT_EQ(sqliteCli(path, "select course_sco_id, lesson_location from scorm_study where id <= 2;"),
              "1001_sco01|120\n1001_sco02|45\n")
        << "the positions are kept, counters or not";
    EXPECT_EQ(sqliteCli(path, "select datetime, record, answered from study_sync;"),
              c.record ? "2026-01-05 09:00:00|{\"status\":\"1\"}|0\n" : "");
    EXPECT_EQ(sqliteCli(path, "select sco_id from scorm where course_id = 1001 order by id;"), "c1\nsco01\nsco02\n")
        << "the lessons of the studied course, so that a record names them";
    EXPECT_EQ(sqliteCli(path, "select count(*) from course;"), "0\n") << "the catalogue is fetched anew";
    EXPECT_EQ(files::readFile(files::join(folder, "Orvane.unreadable.sqlite")), std::optional(damagedFile))
        << "set aside whole";
  }
}

// A file that does not read and cannot be set aside (immutable) never
// keeps its member out: it is read as it stands, what still reads of it
// read, and nothing written there.
TEST(DamagedDatabaseTest, AFileThatDoesNotReadAndCannotBeSetAsideIsReadAsItStands) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  const std::string path = memberDatabasePath(app);
  ASSERT_FALSE(path.empty());
  const std::string folder = files::parentPath(path);
  struct Case {
    const char* what;
    bool empty;          // cut to nothing, else the catalogue's index zeroed
    int64_t unsent;      // the seconds of unsent study read (-1: none read)
  };
  for (const Case& c : {Case{"a damaged page", false, 900}, Case{"a file cut to nothing", true, -1}}) {
    SCOPED_TRACE(c.what);
    files::removeAll(path);
    memberDatabase(path);
    if (c.empty) {
      ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    } else {
      ASSERT_TRUE(dbtest::zeroPage(
          path, number(sqliteCli(path, "select rootpage from sqlite_master where name = 'course_id_index';"))));
    }
    const std::string before = files::readFile(path).value_or("");
    testsupport::ImmutableFile frozen(path);
    if (!frozen.isSet()) GTEST_SKIP() << frozen.why();
    SqliteManager::Opened opened = SqliteManager::sharedManager().openAside(path);
    ASSERT_EQ(opened.tables, SqliteManager::Tables::Made) << "the member comes in";
    EXPECT_EQ(opened.fault, SqliteManager::Fault::Unreadable);
    EXPECT_EQ(opened.setAside, "");
    ASSERT_TRUE(opened.queue);
    int64_t seconds = -1;
    opened.queue->executeQuery(SqlStatement("select sum(session_time) from scorm_study;"),
                               [&](const nlohmann::json& row) { seconds = base::intValue(row.begin().value()); });
    EXPECT_EQ(seconds, c.unsent);
    EXPECT_FALSE(opened.queue->executeUpdate(SqlStatement("update scorm_study set session_time = 0;")));
    opened.queue.reset();
    EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"Orvane.sqlite"}) << "nothing left beside it";
    EXPECT_EQ(files::readFile(path), std::optional(before)) << "untouched";
  }
}

// The database the child below sets aside (DamagedDatabaseChild).
constexpr const char* kSetAsideChildVariable = "ORVANE_SET_ASIDE_CHILD";

// The client killed while it sets a damaged file aside: strace kills the
// child at the rename that puts the new database in place, the old file
// already under its set-aside name. The name still holds a database with
// the member's unsent study and the record sent last, never nothing (which
// the next start would take for a new member's, the study gone without a
// word): that start sets the file aside again and carries them, once.
TEST(DamagedDatabaseTest, AKillWhileTheFileIsSetAsideLeavesItsStudyForTheNextStart) {
  if (!testsupport::ChildProcess::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  const std::string path = memberDatabasePath(app);
  ASSERT_FALSE(path.empty());
  const std::string folder = files::parentPath(path);
  memberDatabase(path);
  ASSERT_TRUE(dbtest::zeroPage(
      path, number(sqliteCli(path, "select rootpage from sqlite_master where name = 'course_id_index';"))));
  const std::string damaged = files::readFile(path).value_or("");

  auto child = testsupport::ChildProcess::runTraced(
      {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=1"},
      "DamagedDatabaseChild.*", {std::string(kSetAsideChildVariable) + "=" + path});
  ASSERT_EQ(child.out.find("[       OK ]"), std::string::npos) << "not killed: " << child.out << child.err;
  ASSERT_EQ(files::readFile(files::join(folder, "Orvane.unreadable.sqlite")), std::optional(damaged))
      << "killed once the old file had its set-aside name";
  EXPECT_EQ(files::readFile(path), std::optional(damaged)) << "and at its own";

  // The next start: what the kill left beside it is swept, the file is set
  // aside again and the study goes into the new one.
  files::sweepLeftovers(folder);
  SqliteManager::Opened opened = SqliteManager::sharedManager().openAside(path);
  ASSERT_EQ(opened.tables, SqliteManager::Tables::Made);
  EXPECT_EQ(opened.fault, SqliteManager::Fault::Unreadable);
  EXPECT_EQ(opened.study, SqliteManager::Kept::All);
  EXPECT_EQ(opened.setAside, "Orvane.unreadable-2.sqlite");
  opened.queue.reset();
  EXPECT_EQ(sqliteCli(path, kUnsent), kUnsentRows);
  EXPECT_EQ(sqliteCli(path, "select datetime, answered from study_sync;"), "2026-01-05 09:00:00|0\n")
      << "the record sent last, to go again unchanged";
  EXPECT_EQ(files::listDirectory(folder),
            (std::vector<std::string>{"Orvane.sqlite", "Orvane.unreadable-2.sqlite", "Orvane.unreadable.sqlite"}))
      << "no working file left";
}

TEST(DamagedDatabaseChild, SetsTheDamagedFileAside) {
  const char* path = std::getenv(kSetAsideChildVariable);
  if (!path) GTEST_SKIP() << "run by DamagedDatabaseTest only";
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  SqliteManager::sharedManager().openAside(path);
}

// A file that reads but takes no write would lose every second studied.
// Where it can be set aside it is, as a damaged one is, with its study;
// where it cannot (the file immutable, its folder read-only), it stays in
// use as it stands and the member comes in all the same, told.
TEST(DamagedDatabaseTest, AFileThatTakesNoWriteIsSetAsideWhereItCanBeAndElseReadAsItStands) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto& db = SqliteManager::sharedManager();
  const std::string path = memberDatabasePath(app);
  ASSERT_FALSE(path.empty());
  const std::string folder = files::parentPath(path);
  memberDatabase(path);
  const std::string before = files::readFile(path).value_or("");
  auto unsent = [](const std::shared_ptr<DatabaseQueue>& queue) {
    int64_t seconds = -1;
    queue->executeQuery(SqlStatement("select sum(session_time) from scorm_study;"), [&](const nlohmann::json& row) {
      seconds = row.begin().value().get<int64_t>();
    });
    return seconds;
  };

  {
    SCOPED_TRACE("an immutable file");
    testsupport::ImmutableFile frozen(path);
    if (!frozen.isSet()) GTEST_SKIP() << frozen.why();
    SqliteManager::Opened opened = db.openAside(path);
    ASSERT_EQ(opened.tables, SqliteManager::Tables::Made) << "the member comes in";
    EXPECT_EQ(opened.fault, SqliteManager::Fault::Unwritable);
    EXPECT_EQ(opened.setAside, "");
    ASSERT_TRUE(opened.queue);
    EXPECT_EQ(unsent(opened.queue), 900) << "read as it stands";
    EXPECT_FALSE(opened.queue->executeUpdate(SqlStatement("update scorm_study set session_time = 0;")));
    opened.queue.reset();
    EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"Orvane.sqlite"}) << "nothing left beside it";
  }
  {
    SCOPED_TRACE("a read-only folder");
    testsupport::ReadOnlyFolder frozen(folder);
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    SqliteManager::Opened opened = db.openAside(path);
    ASSERT_EQ(opened.tables, SqliteManager::Tables::Made);
    EXPECT_EQ(opened.fault, SqliteManager::Fault::Unwritable);
    EXPECT_EQ(opened.setAside, "");
    EXPECT_EQ(unsent(opened.queue), 900);
  }
  EXPECT_EQ(files::readFile(path), std::optional(before)) << "untouched";
  {
    SCOPED_TRACE("a file of another user's");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    testsupport::WithoutRootOverride asAUser;
    if (!asAUser.dropped()) GTEST_SKIP() << asAUser.why();
    SqliteManager::Opened opened = db.openAside(path);
    ASSERT_EQ(opened.tables, SqliteManager::Tables::Made);
    EXPECT_EQ(opened.fault, SqliteManager::Fault::Unwritable);
    EXPECT_EQ(opened.setAside, "Orvane.unreadable.sqlite");
    EXPECT_EQ(opened.study, SqliteManager::Kept::All);
    EXPECT_EQ(unsent(opened.queue), 900) << "the study went into the new file";
    EXPECT_TRUE(opened.queue->executeUpdate(SqlStatement("update scorm_study set lesson_location = 1;")))
        << "which takes writes";
    opened.queue.reset();
    EXPECT_EQ(files::readFile(files::join(folder, "Orvane.unreadable.sqlite")), std::optional(before));
  }
}

}  // namespace
