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

#include <cstdint>
#include <functional>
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

 private:
  sqlite3_stmt* prepare(const std::string& sql);
  void recycle(const std::string& sql, sqlite3_stmt* stmt);
  bool bind(sqlite3_stmt* stmt, const SqlStatement& statement);
  bool run(const SqlStatement& statement, const RowBlock* row);
  void logError(const char* what, const std::string& sql);
  void clearCache();

  std::string path_;
  sqlite3* db_ = nullptr;
  // Prepared statements kept for reuse by their text; a statement in use is
  // taken out of the cache, so a nested use of the same text prepares anew.
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};
