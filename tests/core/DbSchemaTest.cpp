// The user's database as created: the thirteen tables read back with the
// sqlite3 command line (the download rows with the column added after for
// why a download stopped), the schema version, re-creation over an
// existing file, and the file's place in the user's folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "tests/core/DbTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace {

using dbtest::DbTest;

// The creation statements exactly as the client must run them, in order.
const std::vector<std::string> kStatements = {
    "CREATE TABLE IF NOT EXISTS chat (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, relation_id VARCHAR, user_id VARCHAR, realname VARCHAR, content VARCHAR, avatar VARCHAR, create_time VARCHAR);",
    "CREATE TABLE IF NOT EXISTS photo (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, realname VARCHAR, title VARCHAR, zan_count INTEGER, zan INTEGER, url VARCHAR, file_name VARCHAR, create_time VARCHAR, user_id INTEGER, relation_id VARCHAR);",
    "CREATE TABLE IF NOT EXISTS course (id INTEGER, course_no VARCHAR, category_id VARCHAR, course_name VARCHAR, course_introduction VARCHAR, logo VARCHAR, course_type INTEGER, courseware_type INTEGER, lecturer VARCHAR, lecturer_avatar VARCHAR, lecturer_introduction VARCHAR, elective_count INTEGER, comment_score INTEGER, comment_count INTEGER, period INTEGER, credit INTEGER, is_test INTEGER, create_time VARCHAR, deleted INTEGER, definition INTEGER);",
    "CREATE TABLE IF NOT EXISTS notice (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content VARCHAR, create_time VARCHAR, is_read INTEGER, uuid VARCHAR, creator VARCHAR);",
    "CREATE TABLE IF NOT EXISTS channel (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, channel_id VARCHAR, course_id VARCHAR, sn INTEGER);",
    "CREATE TABLE IF NOT EXISTS user_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, user_course_id VARCHAR, status INTEGER, progress FLOAT, complete_year VARCHAR, elective_time VARCHAR, user_course_type VARCHAR);",
    "CREATE TABLE IF NOT EXISTS download_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_sco_id VARCHAR, status INTEGER, progress FLOAT, create_time VARCHAR);",
    "CREATE TABLE IF NOT EXISTS scorm (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, sco_id VARCHAR, course_sco_id VARCHAR, sco_name VARCHAR, sco_url VARCHAR, type VARCHAR, datetime VARCHAR, filename VARCHAR);",
    "CREATE TABLE IF NOT EXISTS scorm_study (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_sco_id VARCHAR, user_course_id VARCHAR, learn_times INTEGER, session_time INTEGER, lesson_location INTEGER, last_learn_time VARCHAR, duration VARCHAR);",
    "CREATE TABLE IF NOT EXISTS study_sync (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, datetime VARCHAR, record VARCHAR, carried VARCHAR, answered INTEGER);",
    "CREATE TABLE IF NOT EXISTS class_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, user_course_id INTEGER, class_id INTEGER, class_name VARCHAR);",
    "CREATE TABLE IF NOT EXISTS assign_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, user_course_id VARCHAR, assign_id VARCHAR, assign_name VARCHAR, assign_type VARCHAR);",
    "CREATE TABLE IF NOT EXISTS urgent_notice (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, info_id INTEGER, title VARCHAR, pub_date VARCHAR, is_read INTEGER);",
};

// SQLite keeps a CREATE statement as written, less "IF NOT EXISTS" and the
// closing semicolon, and a column added later at its end.
std::string asStored(std::string statement) {
  statement = base::strings::replaceAll(statement, "IF NOT EXISTS ", "");
  if (!statement.empty() && statement.back() == ';') statement.pop_back();
  if (statement.rfind("CREATE TABLE download_course ", 0) == 0) {
    statement.pop_back();
    statement += ", reason VARCHAR)";
  }
  if (statement.rfind("CREATE TABLE class_course ", 0) == 0) {
    statement.pop_back();
    statement += ", course_id INTEGER)";
  }
  return statement;
}

std::string expectedSchema() {
  std::string out;
  for (const auto& s : kStatements) out += asStored(s) + "\n";
  return out;
}

const char* kSchemaQuery =
    "select sql from sqlite_master where type = 'table' and name <> 'sqlite_sequence' order by rowid;";

TEST_F(DbTest, CreatesTheThirteenTablesAsWrittenInOrderWithVersionZero) {
  EXPECT_EQ(cli(kSchemaQuery), expectedSchema());
  EXPECT_EQ(cli("PRAGMA user_version;"), "0\n");
  EXPECT_EQ(cli("select sql from sqlite_master where type = 'index';"),
            "CREATE INDEX course_id_index ON course (id)\n");
}

// A replacing write deletes each listed course by "id": on a table without a
// key that must be an index search, not a scan, also in a database that an
// older build made without the index. Such a database's download rows get
// the column for why a download stopped, and keep what they hold.
TEST_F(DbTest, AnOlderDatabaseGetsTheCourseIndexAndTheDownloadReasonKeepingItsRows) {
  cli("drop index course_id_index; drop table download_course; " + kStatements[6] +
      " insert into download_course (course_sco_id, status, progress) values ('7_sco01', 6, 0.5);");
  ASSERT_EQ(cli("select count(*) from sqlite_master where type = 'index';"), "0\n");
  db().createDatabase(dbPath());

  EXPECT_NE(cli("explain query plan delete from course where id = 5;").find("USING INDEX course_id_index"),
            std::string::npos);
  EXPECT_EQ(cli("select sql from sqlite_master where name = 'download_course';"), asStored(kStatements[6]) + "\n");
  EXPECT_EQ(cli("select course_sco_id, status, progress, reason is null from download_course;"), "7_sco01|6|0.5|1\n");
}

// An older build's class links name their enrolment by its id alone: they
// get the course column, and the link of a real enrolment id its
// enrolment's course; a "-1" link none (every id-less enrolment reads so).
TEST_F(DbTest, AnOlderDatabasesClassLinksGetTheirEnrolmentsCourse) {
  cli("drop table class_course; " + kStatements[10] +
      " insert into class_course (user_course_id, class_id, class_name) values (5003, 801, 'a'), (-1, 801, 'b');"
      " insert into user_course (course_id, user_course_id) values (1003, '5003'), (1004, '-1');");
  db().createDatabase(dbPath());
  EXPECT_EQ(cli("select sql from sqlite_master where name = 'class_course';"), asStored(kStatements[10]) + "\n");
  EXPECT_EQ(cli("select user_course_id, ifnull(course_id, 'none') from class_course order by id;"),
            "5003|1003\n-1|none\n");
}

// The links' course column comes with its courses or not at all: a fill
// that fails leaves the table as it was, so the next opening fills it.
TEST_F(DbTest, ClassLinksWhoseCoursesCannotBeFilledInGetThemOnTheNextOpening) {
  cli("drop table class_course; " + kStatements[10] +
      " insert into class_course (user_course_id, class_id, class_name) values (5003, 801, 'a');"
      " insert into user_course (course_id, user_course_id) values (1003, '5003');"
      " create trigger refuse before update on class_course begin select raise(abort, 'refused'); end;");
  db().createDatabase(dbPath());
  EXPECT_EQ(cli("select count(*) from pragma_table_info('class_course') where name = 'course_id';"), "0\n");
  cli("drop trigger refuse;");
  db().createDatabase(dbPath());
  EXPECT_EQ(cli("select user_course_id, ifnull(course_id, 'none') from class_course;"), "5003|1003\n");
}

TEST_F(DbTest, RecreatingKeepsRowsAndResetsTheVersionToZero) {
  cli("insert into chat (relation_id, content) values ('c1', 'kept'); PRAGMA user_version = 7;");
  ASSERT_EQ(cli("PRAGMA user_version;"), "7\n");

  base::log::Capture log;
  db().createDatabase(dbPath());

  EXPECT_TRUE(log.contains("user_version = 7"));
  EXPECT_TRUE(log.contains("Set Version OK!"));
  EXPECT_EQ(cli("PRAGMA user_version;"), "0\n");
  EXPECT_EQ(cli("select relation_id, content from chat;"), "c1|kept\n");
  EXPECT_EQ(cli(kSchemaQuery), expectedSchema());
}

TEST_F(DbTest, AVersionFarBelowZeroIsSettledWithoutUpgradeSteps) {
  cli("PRAGMA user_version = -2147483648;");
  db().createDatabase(dbPath());
  EXPECT_EQ(cli("PRAGMA user_version;"), "0\n");
}

TEST_F(DbTest, TheUsersDatabaseLivesInTheirDbFolderAndDaosFollowARecreatedQueue) {
  auto& files = FileManager::sharedManager();
  ASSERT_TRUE(files.createAllDirectory("u1"));
  db().createDatabase();
  const std::string first = base::files::join(app().ctx().documentsDirectory(), "u1/db/Orvane.sqlite");
  ASSERT_TRUE(base::files::isFile(first));
  EXPECT_EQ(base::files::permissions(first), 0600) << "the study record is the owner's alone";
  EXPECT_EQ(dbtest::sqliteCli(first, kSchemaQuery), expectedSchema());
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1_a", "10");

  // The next user signs in: the data-access objects write to the new file.
  ASSERT_TRUE(files.createAllDirectory("u2"));
  db().createDatabase();
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "2_b", "20");

  const std::string second = base::files::join(app().ctx().documentsDirectory(), "u2/db/Orvane.sqlite");
  EXPECT_EQ(base::files::permissions(second), 0600);
  EXPECT_EQ(dbtest::sqliteCli(first, "select course_sco_id from scorm_study;"), "1_a\n");

  // A file an older client left open to others is narrowed at the next open.
  ASSERT_EQ(::chmod(first.c_str(), 0644), 0);
  ASSERT_TRUE(files.createAllDirectory("u1"));
  db().createDatabase();
  EXPECT_EQ(base::files::permissions(first), 0600);
  EXPECT_EQ(dbtest::sqliteCli(second, "select course_sco_id from scorm_study;"), "2_b\n");
}

// A sign-in goes on only to a database whose every table stands, and tells
// a full disk from another failure. Here only the last table is missing when
// the disk fills, so only the data-access objects' creations meet the full
// disk: the answer must still say Full, not a bare failure.
TEST(DbOnFullDiskTest, ATableThatCannotBeMadeOnAFullDiskAnswersFull) {
  testsupport::SmallFileSystem disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto& db = SqliteManager::sharedManager();
  const std::string path = base::files::join(disk.path(), "full.sqlite");
  ASSERT_EQ(db.createDatabase(path), SqliteManager::Tables::Made);
  ASSERT_EQ(dbtest::sqliteCli(path, "drop table urgent_notice; vacuum;"), "");

  ASSERT_TRUE(disk.fill());
  EXPECT_EQ(db.createDatabase(path), SqliteManager::Tables::Full);

  disk.unfill();
  EXPECT_EQ(db.createDatabase(path), SqliteManager::Tables::Made);
  EXPECT_EQ(dbtest::sqliteCli(path, "select count(*) from sqlite_master where name = 'urgent_notice';"), "1\n");
}

TEST(DbWithoutUserTest, NoUserFolderOpensNothingAndEveryOperationReportsNothing) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto& db = SqliteManager::sharedManager();
  db.createDatabase();  // nobody signed in
  EXPECT_FALSE(db.queue());
  EXPECT_TRUE(base::files::listDirectory(app.ctx().documentsDirectory()).empty());

  int updates = 0, rows = 0, ends = 0, transactions = 0;
  db.executeUpdateWithSql({"insert into chat (content) values (?)", {"x"}}, [&](bool ok) { updates += ok ? 10 : 1; });
  db.executeQueryWithSql({"select 1"}, [&](const nlohmann::json&) { ++rows; }, [&] { ++ends; });
  db.beginTransactionWithSqlArray({{"select 1"}}, [&](bool ok) { transactions += ok ? 10 : 1; });
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(transactions, 1);
  EXPECT_FALSE(StudyDao::sharedInstance().selectScormWithScoID("1_a", "10"));
  EXPECT_EQ(StudyDao::sharedInstance().selectScormStudySessionTime(1, "10"), 0);
}

TEST(DbWithoutUserTest, AFileThatCannotBeOpenedLeavesNoQueueAndIsLoggedWithItsPath) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  const std::string path = base::files::join(app.home(), "missing-folder/x.sqlite");
  base::log::Capture log;
  SqliteManager::sharedManager().createDatabase(path);
  EXPECT_FALSE(SqliteManager::sharedManager().queue());
  EXPECT_TRUE(log.contains(path));
}

}  // namespace
