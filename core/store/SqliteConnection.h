#pragma once
// One connection to a SQLite database file: opening (the file is created when
// absent), statements with bound values, rows handed over as dictionaries,
// and transactions. It has no lock of its own: one thread at a time uses it
// (the database queue's thread, or the caller of a direct handle).
//
// Every connection waits up to 2 seconds for a file that another connection
// holds busy before a statement fails. Failed statements are logged with
// SQLite's error code and message and the statement's text (never its bound
// values); callers see only the yes/no.
//
// Row dictionaries: each column under the name the statement gives it (for
// "select *" over a join the bare column name); INTEGER and FLOAT values as
// numbers, TEXT as text, NULL as null. When two columns share a name, the
// later one in the row wins.

#include <concepts>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/SqlStatement.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection {
 public:
  using RowBlock = std::function<void(const nlohmann::json& row)>;
  class Prepared;

  static constexpr int kBusyTimeoutMs = 2000;

  // Prepares a connection to the file at `path`; nothing is opened yet.
  explicit SqliteConnection(std::string path = {});
  ~SqliteConnection();  // closes
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  const std::string& path() const { return path_; }

  // Opens the file, creating it when absent. False (logged with the path)
  // when it cannot be opened; an open connection answers true at once.
  bool open();
  // Closes the connection when one is open; an open transaction is rolled back.
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs the statement to its end, ignoring any rows. True on success.
  bool execute(const SqlStatement& statement);

  // Runs the query, calling `row` (when given) for each row in the order
  // SQLite yields them. True when the query ran to its end.
  bool query(const SqlStatement& statement, const RowBlock& row);

  // An exclusive transaction: begin, then commit or roll back.
  bool beginExclusive();
  bool commit();
  bool rollback();
  bool inTransaction() const;

  // Runs the statements in order inside one exclusive transaction. The first
  // failing statement ends the run and rolls everything back; a failing
  // commit rolls back too. An empty list runs nothing and answers false.
  bool transaction(const std::vector<SqlStatement>& statements);

  // Whether the last failure logged was a full disk ("database or disk is
  // full"): a failed transaction's, unless its roll-back failed too.
  bool lastFailureWasFull() const;
  // Whether the last failure logged said the file is no database or a
  // damaged one ("file is not a database", "database disk image is
  // malformed").
  bool lastFailureWasDamage() const;

  // What a failure says of the file itself: nothing (a statement's own
  // fault, a busy file, a full disk: see lastFailureWasFull), that it no
  // longer reads as the database it was (Damaged: SQLITE_CORRUPT,
  // SQLITE_NOTADB, a read the disk failed or a file shorter than its pages,
  // or, on a watched connection, one of its tables gone, as in a file cut
  // to nothing under it), or that it takes no write (Unwritable:
  // SQLITE_READONLY, SQLITE_PERM, SQLITE_CANTOPEN and any other
  // SQLITE_IOERR; after a write failed so, reads fail the same way until
  // the file takes writes again).
  enum class Fault { None, Damaged, Unwritable };
  Fault lastFault() const { return lastFault_; }
  static Fault faultOf(int extendedCode);

  // Watches the file's failures from now on: `told` runs, on the thread of
  // the failing statement, at the first failure of each fault (a fault
  // already in `told`s set counts as told before); later failures of a
  // fault told are logged at debug level only, so a write refused every
  // second is one line, not one a second. `tables`: the tables that
  // stand now, whose loss reads as damage.
  using FaultBlock = std::function<void(Fault)>;
  void watch(std::set<std::string> tables, FaultBlock told, std::set<Fault> toldBefore = {});

  // The statement prepared once for many runs within one piece of work (a
  // loop writing rows): see Prepared. It goes back to the cache when it goes.
  Prepared prepared(const std::string& sql);

 private:
  sqlite3_stmt* prepare(const std::string& sql);
  void recycle(const std::string& sql, sqlite3_stmt* stmt);
  bool bind(sqlite3_stmt* stmt, const SqlStatement& statement);
  // One value to placeholder `index` (from 1); false (logged) when SQLite refuses it.
  bool bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value, const std::string& sql);
  bool bindInteger(sqlite3_stmt* stmt, int index, int64_t value, const std::string& sql);
  bool bindText(sqlite3_stmt* stmt, int index, const std::string& value, const std::string& sql);
  bool bindCountMatches(sqlite3_stmt* stmt, size_t count, const std::string& sql);
  // Steps the statement to its end, handing each row to `row` when given;
  // false (logged) when a step fails.
  bool steps(sqlite3_stmt* stmt, const std::string& sql, const RowBlock* row);
  bool run(const SqlStatement& statement, const RowBlock* row);
  void logError(const char* what, const std::string& sql);
  void clearCache();

  std::string path_;
  sqlite3* db_ = nullptr;
  // Prepared statements kept for reuse by their text; a statement in use is
  // taken out of the cache, so a nested use of the same text prepares anew.
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  // Counts the closes: a Prepared made before the last one is refused.
  uint64_t opening_ = 0;
  // The extended result code of the last failure logged, and what it said
  // of the file.
  int lastFailure_ = 0;
  Fault lastFault_ = Fault::None;
  // Watching (see watch): the tables whose loss is damage, the faults told.
  bool watched_ = false;
  std::set<std::string> tables_;
  FaultBlock told_;
  std::set<Fault> toldFaults_;
};

// A statement of a connection prepared once and run again and again with
// other values, without its text looked up or its values copied at each run:
//
//   auto insert = db.prepared("insert into course (id, course_name) values (?, ?)");
//   for (const auto& c : courses) if (!insert.execute(c->courseID, c->courseName)) break;
//
// execute() binds the values given, in order (integers, floating-point
// numbers, texts, nullptr, SqlValue), runs the statement to its end and then
// resets it and clears its values, after a failure too: every run starts
// clean and binds all its values, so a refused or failed run leaves nothing
// behind for the next. Texts are bound where they lie (no copy); they need
// to live only for the call. It answers false, logged as a statement run the
// other way would be, when the statement could not be prepared, the number of
// values is not the number of placeholders (nothing runs), a value is refused,
// or the statement fails.
//
// Use it on the connection's thread and let it go before the connection
// does. One made before the connection was closed is refused (its statement
// belongs to the file as it was then) and finalized when it goes.
class SqliteConnection::Prepared {
 public:
  Prepared(Prepared&& other) noexcept;
  Prepared& operator=(Prepared&& other) noexcept;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ~Prepared();  // back to the connection's cache (finalized after a close)

  template <typename... Values>
  bool execute(const Values&... values) {
    if (!ready(sizeof...(Values))) return false;
    int index = 0;
    const bool bound = (bindOne(++index, values) && ...);
    return finish(bound);
  }

 private:
  friend class SqliteConnection;
  Prepared(SqliteConnection& db, std::string sql, sqlite3_stmt* stmt);

  bool ready(size_t count);    // prepared, not stale, `count` placeholders
  bool finish(bool bound);     // steps when bound; always resets and clears
  void release();

  template <std::integral T>
  bool bindOne(int index, T value) {
    return db_->bindInteger(stmt_, index, static_cast<int64_t>(value), sql_);
  }
  bool bindOne(int index, double value) { return db_->bindValue(stmt_, index, SqlValue(value), sql_); }
  bool bindOne(int index, std::nullptr_t) { return db_->bindValue(stmt_, index, SqlValue(), sql_); }
  bool bindOne(int index, const std::string& value) { return db_->bindText(stmt_, index, value, sql_); }
  bool bindOne(int index, const SqlValue& value) { return db_->bindValue(stmt_, index, value, sql_); }

  SqliteConnection* db_ = nullptr;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  uint64_t opening_ = 0;
};
