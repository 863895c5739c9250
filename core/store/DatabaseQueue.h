#pragma once
// The serial database queue: one connection to the user's database file and
// one thread that runs work units against it, one at a time, in the order
// they are submitted from any thread. Every call waits for its unit, but
// inDatabaseLater.
//
// A unit must not start database work of its own (a row callback runs inside
// its unit): such a call is refused and logged instead of waiting forever.
// The refused call answers false and runs nothing.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/SqlStatement.h"
#include "core/store/SqliteConnection.h"

namespace dispatch {
class SerialQueue;
}

class DatabaseQueue {
 public:
  using Unit = std::function<void(SqliteConnection& db)>;
  using RowBlock = SqliteConnection::RowBlock;

  // Opens the file at `path` (created when absent) behind a new queue;
  // nullptr when it cannot be opened (logged with the path).
  static std::shared_ptr<DatabaseQueue> open(const std::string& path);

  ~DatabaseQueue();  // finishes the units already queued, then closes
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  const std::string& path() const { return db_.path(); }

  // Runs `unit` on the queue and waits for it. False when the call was made
  // from inside a running unit of a database queue (refused, logged).
  bool inDatabase(const Unit& unit);

  // Runs `unit` on the queue without waiting for it: it comes before every
  // unit submitted after it, so a later call finds what it wrote. False
  // (and nothing runs) when called from inside a running unit.
  bool inDatabaseLater(Unit unit);

  // One unit each. False when refused or when the statement failed; then
  // `full` (when given) says whether the disk was full.
  bool executeUpdate(const SqlStatement& statement, bool* full = nullptr);
  bool executeQuery(const SqlStatement& statement, const RowBlock& row);
  // One exclusive transaction, rolled back at the first failing statement.
  // An empty list runs nothing and answers false. On a failure `full` (when
  // given) says whether the disk was full.
  bool inTransaction(const std::vector<SqlStatement>& statements, bool* full = nullptr);

  // Watches the file's failures from now on (SqliteConnection::watch: the
  // tables that stand now, `told` once per fault, on the queue's thread).
  void watch(SqliteConnection::FaultBlock told, std::set<SqliteConnection::Fault> toldBefore = {});

  // True while the calling thread runs a unit of any database queue.
  static bool isInsideUnit();

 private:
  explicit DatabaseQueue(const std::string& path);

  SqliteConnection db_;
  std::unique_ptr<dispatch::SerialQueue> queue_;
};
