#pragma once
// The signed-in user's database: its serial queue, the thirteen tables, and the
// statement runner every part of the client sends its SQL through.
//
//   auto& db = SqliteManager::sharedManager();
//   auto opened = db.openAside(path);                      // a sign-in, before it commits
//   db.setQueue(opened.queue, member);                     // ... the commit
//   db.createDatabase();                                   // a database opened outside a sign-in
//   db.executeUpdateWithSql({"update course set elective_count = ? where id = ?", {n, id}},
//                           [](bool ok) { ... });
//   db.executeQueryWithSql({"select * from notice where uuid = ?", {uuid}},
//                          [&](const nlohmann::json& row) { rows.push_back(row); },
//                          [&] { /* after the query, may use the database */ });
//
// Rows arrive as dictionaries (see SqliteConnection.h) exactly as SQLite gives
// them; nulls are still null here.
//
// THREADS: any thread. Every operation runs as one unit on the queue and
// waits for it; its callbacks (success, end) come back on the caller's thread
// after the unit. A row callback runs inside the unit, while the queue is
// held: it must not start database work. Such work is refused and logged:
// an update reports false, a query gives no rows and still calls its end
// callback, a transaction reports false.
//
// Without a queue (before the first createDatabase, or when the file could
// not be opened) every operation does nothing: updates and transactions
// report false, queries give no rows and call their end callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/DatabaseQueue.h"
#include "core/store/SqlStatement.h"

class Login;

class SqliteManager {
 public:
  using RowBlock = std::function<void(const nlohmann::json& row)>;
  using SuccessBlock = std::function<void(bool ok)>;
  using EndBlock = std::function<void()>;

  static constexpr const char* kDatabaseFileName = "Orvane.sqlite";

  // The single instance of the current application context.
  static SqliteManager& sharedManager();

  // Whether every table stands after a creation (Made), else why not: the
  // disk is full (Full), or the file cannot be opened or written (Failed).
  enum class Tables { Made, Full, Failed };

  // Opens the current user's file (FileManager::databasePath()) as a new
  // queue, replaces the queue and creates the tables. Without a user folder
  // nothing is opened and the queue is dropped, so no work reaches the
  // previous user's file (Failed).
  Tables createDatabase();
  // The same on the file at `path` (made when absent, as openAside makes
  // it; a file that does not read, an empty one too, is Failed and left as
  // it is).
  Tables createDatabase(const std::string& path);

  // The seven tables of the runner and the index on "course"."id", then the
  // tables of ScormDao, StudyDao, ClazzDao, AssignDao and UrgentNoticeDao,
  // then the schema version (not counted in the answer: a database without
  // it works the same).
  Tables createMultiTables();
  // Reads "PRAGMA user_version", runs the upgrade steps from it, and sets the
  // version to 0 (the current and only schema).
  void upgradeTheSqlite();
  void upgradeTheSqlite(int32_t version);

  void executeUpdateWithSql(const SqlStatement& statement, const SuccessBlock& success = {});
  // True when the query ran to its end: a query that failed (a damaged
  // file, its table gone) is no empty answer.
  bool executeQueryWithSql(const SqlStatement& statement, const RowBlock& row = {}, const EndBlock& end = {});
  // The statements in list order in one exclusive transaction; the first
  // failing statement rolls everything back and ends the run. An empty list
  // runs nothing and reports false.
  void beginTransactionWithSqlArray(const std::vector<SqlStatement>& statements,
                                    const SuccessBlock& success = {});

  // What is wrong with a member's file: nothing, it does not read as a
  // database (not a file, empty, not a database, damaged: quick_check is
  // not "ok"), or it takes no write (read-only, a folder that takes no
  // journal, a write the disk refused: the sign-in's check writes).
  enum class Fault { None, Unreadable, Unwritable };
  // How much of the member's unsent study a new database took from the file
  // it replaced: all of it (every row of the study, of its lessons and of
  // the record sent last read), a part (some page did not read), nothing.
  enum class Kept { Nothing, Part, All };

  // A member's database opened aside: `queue` (when Made) has every table
  // but is not the current queue yet; the sign-in that asked makes it so
  // (setQueue) only once everything else it keeps is kept too.
  struct Opened {
    std::shared_ptr<DatabaseQueue> queue;
    Tables tables = Tables::Failed;
    // The name a file that did not read, or took no write, was set aside
    // under, beside it ("Orvane.unreadable.sqlite"), when a new one took
    // its place: the member's local records start afresh but for the
    // study carried over (`study`). "" otherwise.
    std::string setAside;
    // Why it was set aside; without `setAside`: the file stays in use as
    // it stands (it could not be set aside or replaced), read but never
    // written, and the member is told.
    Fault fault = Fault::None;
    Kept study = Kept::Nothing;
  };
  // Opens the database file at `path` without touching the current queue.
  // With `reuseOpen`, the queue open now on that very file is answered as
  // it is (the member signed in signs in again). A missing file is a new
  // member's: a new database is made (under a working name, then put in
  // place, so the name never holds a file cut short). A file that reads is
  // checked with a write (its schema version written again): one that
  // takes none is unwritable. A file that is no database or a damaged one,
  // an empty one (a database always holds its tables), something that is
  // not a file at all, or an unwritable one, is replaced by a new one with
  // every table, made first under a working name, into which goes what of
  // the member's unsent study still reads (its rows with their counters and
  // positions, the lessons of their courses, and the record sent last, so
  // that one whose answer never came goes again unchanged; read row by row,
  // so a damaged page costs only the rows on it; should the record sent
  // last not read, the counters are not carried: a record the server may
  // have counted is never built again): the old one is set aside beside it
  // (base::files::setAsideBelow), never removed; its journal goes with it.
  // A file that cannot be set aside or replaced (its folder takes no
  // change, the file is immutable; an unwritable one on a disk with no
  // room too) is opened as it stands (Made, with its `fault`): the member
  // comes in all the same. Full (nothing moved) when the disk has no room
  // for the tables or the new file; Failed when the file cannot be opened
  // or written for another reason (a folder in its place that cannot be
  // set aside).
  Opened openAside(const std::string& path, bool reuseOpen = false);

  // The current queue; nullptr when there is none. Work already queued on a
  // replaced queue finishes on the old file. On a thread inside a UsingQueue
  // scope: that scope's queue.
  std::shared_ptr<DatabaseQueue> queue() const;
  // Replaces the queue; `member` is whose database it is (nullptr: the
  // member signed in at the time it is asked, see current()).
  void setQueue(std::shared_ptr<DatabaseQueue> queue, std::shared_ptr<Login> member = nullptr);

  // The current queue and the member whose database it is, read together:
  // the member a sign-in committed with the queue, or, for a queue opened
  // without one (createDatabase), the member signed in now
  // (DataManager::login).
  struct Current {
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<Login> member;
  };
  Current current() const;
  // Whether `queue` is the current queue (no UsingQueue scope counts).
  bool isCurrent(const DatabaseQueue& queue) const;

  // While it lives, every operation of the runner and of the data-access
  // objects on the thread that made it runs on `queue` (its tables made
  // aside, or one member's study read and written whatever sign-in
  // happens meanwhile); other threads keep the current queue. Scopes nest.
  class UsingQueue {
   public:
    explicit UsingQueue(std::shared_ptr<DatabaseQueue> queue);
    ~UsingQueue();
    UsingQueue(const UsingQueue&) = delete;
    UsingQueue& operator=(const UsingQueue&) = delete;

   private:
    std::shared_ptr<DatabaseQueue> queue_;
    const std::shared_ptr<DatabaseQueue>* outer_;
  };

 private:
  // How openAt takes the file: a member's file to check (it must read and
  // take a write), one just made (empty as made, nothing to check), or a
  // file that cannot be replaced taken as it stands (nothing checked,
  // nothing made).
  enum class Mode { Check, Fresh, AsItStands };
  // Opens the file at `path` on a new queue and makes its tables there;
  // `fault` tells a file that does not read (not a file, empty, not a
  // database or a damaged one) or takes no write (with its queue, tables
  // Failed). A missing file is made whole beside it first (madeBeside) and
  // then put in place. Made, the queue is watched (watch).
  Opened openAt(const std::string& path, Fault* fault, Mode mode = Mode::Check);
  // A new database with every table and `rows` written into it,
  // owner-only, made under a working name beside `path` and closed: that
  // name, or nullopt with `tables` telling why (nothing left behind).
  std::optional<std::string> madeBeside(const std::string& path, Tables& tables,
                                        const std::vector<SqlStatement>& rows = {});
  // The file at `path` that takes no write or does not read (`fault`) and
  // cannot be replaced, in use as it stands; Failed when it cannot be
  // opened at all (a folder in its place).
  Opened asItStands(const std::string& path, Fault fault);
  // Tells the member, once and at once, the first failure of the queue's
  // file that says it no longer reads (DataManager::kStudyNotKeptText) or
  // takes no write (DataManager::kStudyNotWrittenText), while it is the
  // current queue; a fault in `toldBefore` was told already.
  static void watch(const std::shared_ptr<DatabaseQueue>& queue, std::set<SqliteConnection::Fault> toldBefore = {});

  mutable std::mutex mutex_;
  std::shared_ptr<DatabaseQueue> queue_;
  std::shared_ptr<Login> member_;
};
