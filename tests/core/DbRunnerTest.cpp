// The statement runner: bound values, row dictionaries, transactions that
// replace groups of rows whole, work refused inside a row callback, and the
// serial queue under several threads.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/SqliteConnection.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Log.h"
#include "tests/core/DbTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace {

using dbtest::DbTest;
using dbtest::sqliteCli;
using nlohmann::json;
using namespace std::string_literals;

// Rows are collected into the vector, which is returned only after executeQueryWithSql returns.
// Every row callback must therefore have run by then, which the tests using this helper rely on.
std::vector<json> select(SqliteManager& db, const SqlStatement& statement) {
  std::vector<json> rows;
  db.executeQueryWithSql(statement, [&](const json& row) { rows.push_back(row); });
  return rows;
}

TEST_F(DbTest, BoundTextsArriveUnchangedWhateverTheyHold) {
  // The texts cover quotes, non-ASCII, SQL-looking text, a literal '?', empty, a newline and an
  // embedded NUL. The NUL string passes its length of 10 explicitly; built from a bare C string it
  // would stop at the NUL.
  const std::vector<std::string> texts = {
      "O'Brien",          "say \"hi\"", "中文课程：公务员培训", "'); drop table chat; --",
      "a?b", "",          "line\nbreak", std::string("nul\0inside", 10),
  };
  for (const auto& t : texts) {
    bool ok = false;
    // The success callback has already run when the call returns, so ok can be checked on the next
    // line.
    db().executeUpdateWithSql({"insert into chat (relation_id, content) values (?, ?)", {"r", t}},
                              [&](bool done) { ok = done; });
    EXPECT_TRUE(ok) << t;
  }
  auto rows = select(db(), {"select content from chat where relation_id = ? order by id", {"r"}});
  ASSERT_EQ(rows.size(), texts.size());
  // Ordering by id returns the rows in insertion order, and each is compared byte for byte,
  // embedded NUL included.
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(rows[i]["content"].get<std::string>(), texts[i]);
  // The command line sees the same bytes: the quotes went in as data, not SQL.
  EXPECT_EQ(cli("select count(*) from chat where content = 'O''Brien';"), "1\n");
  EXPECT_EQ(cli("select count(*) from chat where content = '中文课程：公务员培训';"), "1\n");
  // The chat table still exists, so the drop-table text was stored as data and never run.
  EXPECT_EQ(cli("select count(*) from sqlite_master where name = 'chat';"), "1\n");
}

TEST_F(DbTest, RowsCarryNumbersTextsAndNullsByBareColumnName) {
  // The bound values are an integer, a string, a JSON null, a double and a string. Columns that
  // are not listed come back null.
  db().executeUpdateWithSql({"insert into user_course (course_id, user_course_id, status, progress, complete_year) "
                             "values (?, ?, ?, ?, ?)",
                             {37, "u-1", nullptr, 0.25, "2024"}});
  auto rows = select(db(), {"select * from user_course"});
  ASSERT_EQ(rows.size(), 1u);
  const json& r = rows[0];
  EXPECT_TRUE(r["id"].is_number_integer());
  EXPECT_EQ(r["course_id"], 37);
  EXPECT_EQ(r["user_course_id"], "u-1");
  EXPECT_TRUE(r["status"].is_null());
  EXPECT_TRUE(r["progress"].is_number_float());
  EXPECT_DOUBLE_EQ(r["progress"].get<double>(), 0.25);
  EXPECT_EQ(r["complete_year"], "2024");
  EXPECT_TRUE(r["elective_time"].is_null());
}

// Both tables have id and course_sco_id, and row keys are bare column names. The download_course
// value is the one kept: id 900 instead of the scorm id, and null for an unmatched row.
TEST_F(DbTest, InAJoinTheLaterTablesColumnWinsEvenWhenItIsNull) {
  db().beginTransactionWithSqlArray({
      {"insert into scorm (course_id, sco_id, course_sco_id, type) values (?, ?, ?, ?)", {5, "a", "5_a", "2"}},
      {"insert into scorm (course_id, sco_id, course_sco_id, type) values (?, ?, ?, ?)", {5, "b", "5_b", "2"}},
      {"insert into download_course (id, course_sco_id, status) values (?, ?, ?)", {900, "5_a", 3}},
  });
  auto rows = select(db(), {"select * from scorm left join download_course on "
                            "scorm.course_sco_id = download_course.course_sco_id where course_id = ? order by scorm.id",
                            {5}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], 900);
  EXPECT_EQ(rows[0]["status"], 3);
  EXPECT_EQ(rows[0]["sco_id"], "a");
  // The scorm row with sco_id b has no download row, so the joined nulls replace its own id and
  // course_sco_id.
  EXPECT_TRUE(rows[1]["id"].is_null());
  EXPECT_TRUE(rows[1]["course_sco_id"].is_null());
  EXPECT_EQ(rows[1]["sco_id"], "b");
}

TEST_F(DbTest, AFullDiskFailsTheWriteAndLeavesTheDatabaseAsItWas) {
  // A 4 MiB file system; the test is skipped where it cannot be mounted.
  testsupport::SmallFileSystem disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string path = disk.path() + "/db/Orvane.sqlite";
  ASSERT_TRUE(base::files::createDirectories(disk.path() + "/db"));
  // The hub is pointed at a database on the small disk. A non-null queue shows that the open
  // succeeded.
  db().createDatabase(path);
  ASSERT_TRUE(db().queue());
  bool outcome = false;
  db().executeUpdateWithSql({"insert into chat (id, relation_id, content) values (?, ?, ?)", {1, "r", "before"}},
                            [&](bool ok) { outcome = ok; });
  ASSERT_TRUE(outcome);

  // Rows far larger than the space left: the transaction cannot be written.
  ASSERT_TRUE(disk.fill(64 << 10));
  std::vector<SqlStatement> rows;
  // Ids 2..39 give 38 rows of 16 KiB each, about 608 KiB, and none collides with row 1. Later the
  // count of 39 is that 1 plus these 38.
  for (int i = 2; i < 40; ++i) {
    rows.push_back({"insert into chat (id, relation_id, content) values (?, ?, ?)", {i, "r", std::string(16 << 10, 'x')}});
  }
  base::log::Capture log;
  // outcome is preset to true so that only a callback reporting false can satisfy the check.
  outcome = true;
  db().beginTransactionWithSqlArray(rows, [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome) << "nothing is reported as success";
  outcome = true;
  // Even an update of a row that already exists fails once it needs 512 KiB more.
  db().executeUpdateWithSql({"update chat set content = ? where id = ?", {std::string(512 << 10, 'y'), 1}},
                            [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(log.contains("full")) << "the failure names the full disk";

  // Space again: the database is whole and as it was, and takes writes.
  disk.unfill();
  // An integrity check of ok and only row 1 with its first content show that neither failed write
  // left any partial change.
  EXPECT_EQ(sqliteCli(path, "pragma integrity_check; select id, content from chat;"), "ok\n1|before\n");
  // The same 38 rows, re-run once space is back, now commit.
  db().beginTransactionWithSqlArray(rows, [&](bool ok) { outcome = ok; });
  EXPECT_TRUE(outcome);
  EXPECT_EQ(sqliteCli(path, "select count(*) from chat;"), "39\n");
  // Closing before the end of the scope lets the SmallFileSystem go with no database still open on
  // it.
  db().setQueue(nullptr);  // closed before the file system goes
}

TEST_F(DbTest, ATransactionIsRolledBackWholeAtItsFirstFailingStatement) {
  cli("insert into channel (channel_id, course_id, sn) values ('c', 'old', 1);");
  base::log::Capture log;
  bool outcome = true;
  // The delete runs and then the insert into a missing table fails. The rollback brings back the
  // 'old' row, and the log names no_such_table but never still_missing, so execution stopped at
  // the first failure.
  db().beginTransactionWithSqlArray(
      {
          {"delete from channel where channel_id = ?", {"c"}},
          {"insert into no_such_table (x) values (?)", {1}},
          {"insert into still_missing (x) values (?)", {2}},  // must never run
      },
      [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome);
  EXPECT_EQ(cli("select course_id from channel;"), "old\n");
  EXPECT_TRUE(log.contains("no_such_table"));
  EXPECT_FALSE(log.contains("still_missing"));

  // A failing statement that is not a syntax error (a constraint) rolls back too.
  db().beginTransactionWithSqlArray(
      {
          {"insert into channel (id, channel_id) values (?, ?)", {50, "new"}},
          {"insert into channel (id, channel_id) values (?, ?)", {50, "dup"}},
      },
      [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome);
  EXPECT_EQ(cli("select count(*) from channel;"), "1\n");

  // Delete-then-insert in one transaction replaces the row whole; course_id becomes new.
  db().beginTransactionWithSqlArray(
      {
          {"delete from channel where channel_id = ?", {"c"}},
          {"insert into channel (channel_id, course_id) values (?, ?)", {"c", "new"}},
      },
      [&](bool ok) { outcome = ok; });
  EXPECT_TRUE(outcome);
  EXPECT_EQ(cli("select course_id from channel;"), "new\n");
}

TEST_F(DbTest, AnEmptyTransactionReportsNoAndChangesNothing) {
  bool called = false, outcome = true;
  // Even an empty array calls back, and it reports false.
  db().beginTransactionWithSqlArray({}, [&](bool ok) {
    called = true;
    outcome = ok;
  });
  EXPECT_TRUE(called);
  EXPECT_FALSE(outcome);
}

TEST_F(DbTest, UpdatesReportFailureAndQueriesEndEvenWhenTheyFail) {
  bool outcome = true;
  db().executeUpdateWithSql({"update nothing_here set x = 1"}, [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome);
  // A count mismatch between placeholders and values is refused, not run.
  db().executeUpdateWithSql({"insert into chat (content) values (?)", {}}, [&](bool ok) { outcome = ok; });
  EXPECT_FALSE(outcome);
  EXPECT_EQ(cli("select count(*) from chat;"), "0\n");

  int ends = 0;
  // The end callback runs three times: for a failing query, for an empty result with no row
  // callback, and for two rows with no row callback.
  db().executeQueryWithSql({"select * from nothing_here"}, [](const json&) {}, [&] { ++ends; });
  db().executeQueryWithSql({"select * from chat"}, {}, [&] { ++ends; });  // no row callback, no rows
  cli("insert into chat (content) values ('a'), ('b');");
  db().executeQueryWithSql({"select * from chat"}, {}, [&] { ++ends; });  // no row callback, two rows
  EXPECT_EQ(ends, 3);
}

TEST_F(DbTest, APreparedStatementRunsAgainWithOtherValuesOfEveryKindAndStartsCleanAfterAFailure) {
  // Column v has no declared type, so typeof shows exactly what each bound value was stored as.
  cli("create table kinds (id integer primary key, v);");
  SqliteConnection c(dbPath());
  ASSERT_TRUE(c.open());
  base::log::Capture log;
  // One statement is prepared once and reused for every run below.
  auto insert = c.prepared("insert into kinds (id, v) values (?, ?)");
  EXPECT_TRUE(insert.execute(1, 7));
  // 1 << 40 = 1099511627776 needs 64 bits and is stored as an integer without truncation.
  EXPECT_TRUE(insert.execute(int64_t{2}, int64_t{1} << 40));
  EXPECT_TRUE(insert.execute(3, 2.5));
  EXPECT_TRUE(insert.execute(4, nullptr));
  EXPECT_TRUE(insert.execute(5, std::string("O'Brien 中文")));
  EXPECT_TRUE(insert.execute(6, SqlValue("a?b")));
  EXPECT_TRUE(insert.execute(7, SqlValue()));
  // true is stored as integer 1.
  EXPECT_TRUE(insert.execute(8, true));
  // Id 8 is already taken, so this run fails on the primary key.
  EXPECT_FALSE(insert.execute(8, "taken"s)) << "a constraint fails the run";
  EXPECT_FALSE(insert.execute(9)) << "one value for two placeholders: refused, nothing run";
  EXPECT_TRUE(log.contains("2 placeholders but 1 values"));
  // After the constraint failure and the refused run, the same statement still inserts id 9, so
  // each run starts from a reset statement.
  EXPECT_TRUE(insert.execute(9, "after the failures"s));
  EXPECT_EQ(cli("select id, typeof(v), quote(v) from kinds order by id;"),
            "1|integer|7\n2|integer|1099511627776\n3|real|2.5\n4|null|NULL\n5|text|'O''Brien 中文'\n"
            "6|text|'a?b'\n7|null|NULL\n8|integer|1\n9|text|'after the failures'\n");
}

TEST_F(DbTest, APreparedStatementFromBeforeAConnectionClosedIsRefusedAndLetGo) {
  SqliteConnection c(dbPath());
  ASSERT_TRUE(c.open());
  const std::string sql = "insert into chat (relation_id, content) values (?, ?)";
  base::log::Capture log;
  {
    // stale is prepared on the first opening. It stays refused after close and after reopen, and
    // it is destroyed at the end of the block.
    auto stale = c.prepared(sql);
    c.close();
    EXPECT_FALSE(stale.execute("r"s, "written after the close"s));
    EXPECT_TRUE(log.contains("prepared before"));
    ASSERT_TRUE(c.open());
    EXPECT_FALSE(stale.execute("r"s, "written after the close"s)) << "not even once the file is open again";
  }
  EXPECT_EQ(cli("select count(*) from chat;"), "0\n");
  // What the reopened connection prepares is its own, inside its transaction too.
  ASSERT_TRUE(c.beginExclusive());
  EXPECT_TRUE(c.execute({sql, {"r", "through the new opening"}}));
  auto again = c.prepared(sql);
  EXPECT_TRUE(again.execute("r"s, "prepared anew"s));
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(cli("select content from chat order by id;"), "through the new opening\nprepared anew\n");

  // This connection is never opened, so a statement prepared on it runs nothing.
  SqliteConnection never(base::files::join(app().home(), "never.sqlite"));
  EXPECT_FALSE(never.prepared(sql).execute("r"s, "x"s)) << "a connection never opened runs nothing";
}

TEST_F(DbTest, DatabaseWorkFromInsideARowCallbackIsRefusedNotDeadlocked) {
  cli("insert into chat (content) values ('a'), ('b');");
  base::log::Capture log;
  std::vector<bool> updates, transactions;
  int innerRows = 0, innerEnds = 0, outerRows = 0;
  // The outer query walks two rows. Inside each row callback, the update and the transaction
  // report false, and the inner query delivers no rows but still runs its end callback. Both rows
  // survive.
  db().executeQueryWithSql({"select * from chat order by id"}, [&](const json&) {
    ++outerRows;
    db().executeUpdateWithSql({"delete from chat"}, [&](bool ok) { updates.push_back(ok); });
    db().executeQueryWithSql({"select * from chat"}, [&](const json&) { ++innerRows; }, [&] { ++innerEnds; });
    db().beginTransactionWithSqlArray({{"delete from chat"}}, [&](bool ok) { transactions.push_back(ok); });
  });
  EXPECT_EQ(outerRows, 2);
  EXPECT_EQ(updates, (std::vector<bool>{false, false}));
  EXPECT_EQ(transactions, (std::vector<bool>{false, false}));
  EXPECT_EQ(innerRows, 0);
  EXPECT_EQ(innerEnds, 2);
  EXPECT_TRUE(log.contains("refused"));
  EXPECT_EQ(cli("select count(*) from chat;"), "2\n");

  // The end callback runs after the unit and may use the database.
  bool inEnd = false;
  // The end callback runs once the unit is finished, so a database call made from it proceeds: the
  // delete succeeds and chat empties.
  db().executeQueryWithSql({"select 1"}, {}, [&] {
    db().executeUpdateWithSql({"delete from chat"}, [&](bool ok) { inEnd = ok; });
  });
  EXPECT_TRUE(inEnd);
  EXPECT_EQ(cli("select count(*) from chat;"), "0\n");
}

TEST_F(DbTest, CallbacksComeBackOnTheCallersThreadAndUnitsNeverOverlap) {
  const auto caller = std::this_thread::get_id();
  std::thread::id rowThread, endThread, successThread;
  // The success and end callbacks run on the calling thread, while row callbacks run on another
  // thread.
  db().executeUpdateWithSql({"insert into chat (content) values ('x')"},
                            [&](bool) { successThread = std::this_thread::get_id(); });
  db().executeQueryWithSql({"select * from chat"}, [&](const json&) { rowThread = std::this_thread::get_id(); },
                           [&] { endThread = std::this_thread::get_id(); });
  EXPECT_EQ(successThread, caller);
  EXPECT_EQ(endThread, caller);
  EXPECT_NE(rowThread, caller);  // rows are handed over inside the unit, on the queue

  // Read-then-write units from several threads: each one sees the others'
  // writes because units run one at a time.
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Four threads each insert 50 rows with distinct sn values t*1000+i. All 200 must succeed and be
  // counted.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        db().executeUpdateWithSql({"insert into channel (channel_id, sn) values (?, ?)", {"t", t * 1000 + i}},
                                  [&](bool ok) { failures += ok ? 0 : 1; });
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(cli("select count(*) from channel;"), std::to_string(kThreads * kEach) + "\n");
}

TEST_F(DbTest, AStatementGivesUpAfterAboutTwoSecondsOfBusyFile) {
  sqlite3* other = nullptr;
  // A second raw connection takes an exclusive lock, so the queue's insert meets a busy file until
  // it gives up.
  ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::optional<bool> outcome;
  base::log::Capture log;
  const auto start = std::chrono::steady_clock::now();
  db().executeUpdateWithSql({"insert into chat (content) values (?)", {"queue"}}, [&](bool ok) { outcome = ok; });
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lock is released before the command-line count, so that check is not blocked.
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(outcome, false);
  EXPECT_TRUE(log.contains("error 5")) << "SQLITE_BUSY is logged";
  // Not much sooner than two seconds, and not much later either.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // The timed-out insert left no row.
  EXPECT_EQ(cli("select count(*) from chat;"), "0\n");
}

TEST_F(DbTest, AStatementWaitsForAFileThatAnotherConnectionHoldsBusy) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; insert into chat (content) values ('other');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // The other connection commits after 200 ms. The queued insert waits for it and then succeeds,
  // and the waited time of at least 150 ms shows it blocked rather than failing at once.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  });
  bool outcome = false;
  const auto start = std::chrono::steady_clock::now();
  db().executeUpdateWithSql({"insert into chat (content) values (?)", {"queue"}}, [&](bool ok) { outcome = ok; });
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  sqlite3_close(other);
  EXPECT_TRUE(outcome);
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  // The other connection's committed row comes first and the queued insert second.
  EXPECT_EQ(cli("select content from chat order by id;"), "other\nqueue\n");
}

}  // namespace
