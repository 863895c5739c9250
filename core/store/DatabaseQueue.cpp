/*
 * Runs every piece of work on one SqliteConnection through one serial dispatch queue. open builds
 * the queue and opens the connection, and answers nullptr when the open fails. Each unit, whether
 * waited for or not, raises a thread-local depth counter while it runs, and both ways in refuse to
 * start while that counter is above zero, because a waiting call made from a unit's own thread
 * would wait on itself. executeUpdate, executeQuery and inTransaction each wrap one connection
 * call in one waited-for unit and copy its result out through captured locals.
 */
#include "core/store/DatabaseQueue.h"

#include <nlohmann/json.hpp>

#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"

namespace {
// Counted per thread, not per queue, so a unit of one queue is also refused work on any other
// queue.
thread_local int tUnitDepth = 0;
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::string& path) {
  std::shared_ptr<DatabaseQueue> q(new DatabaseQueue(path));
  if (!q->db_.open()) return nullptr;
  return q;
}

DatabaseQueue::DatabaseQueue(const std::string& path)
    : db_(path), queue_(std::make_unique<dispatch::SerialQueue>("database " + path)) {}

DatabaseQueue::~DatabaseQueue() {
  // The queue goes first: the units still queued use db_, so closing it before they finish would
  // leave them a closed connection.
  queue_.reset();  // the thread ends after the units already queued
  db_.close();
}

void DatabaseQueue::watch(SqliteConnection::FaultBlock told, std::set<SqliteConnection::Fault> toldBefore) {
  inDatabase([&](SqliteConnection& db) {
    std::set<std::string> tables;
    db.query(SqlStatement("select name from sqlite_master where type = 'table';"), [&tables](const nlohmann::json& row) {
      // Each row is a JSON object, and its first column is the table name.
      if (!row.empty() && row.begin().value().is_string()) tables.insert(row.begin().value().get<std::string>());
    });
    db.watch(std::move(tables), std::move(told), std::move(toldBefore));
  });
}

bool DatabaseQueue::isInsideUnit() { return tUnitDepth > 0; }

bool DatabaseQueue::inDatabase(const Unit& unit) {
  if (isInsideUnit()) {
    base::log::format("database: work started inside a running database unit was refused (%s)", path().c_str());
    return false;
  }
  // Capturing by reference is fine here because sync returns only after the lambda has run.
  return queue_->sync([&] {
    ++tUnitDepth;
    // The destructor lowers the depth even when the unit throws; otherwise the thread would refuse
    // all later work.
    struct Leave {
      ~Leave() { --tUnitDepth; }
    } leave;
    if (unit) unit(db_);
  });
}

bool DatabaseQueue::inDatabaseLater(Unit unit) {
  if (isInsideUnit()) {
    base::log::format("database: work started inside a running database unit was refused (%s)", path().c_str());
    return false;
  }
  // The queue finishes its units before it goes, and the connection after.
  queue_->async([this, unit = std::move(unit)] {
    ++tUnitDepth;
    struct Leave {
      ~Leave() { --tUnitDepth; }
    } leave;
    if (unit) unit(db_);
  });
  return true;
}

bool DatabaseQueue::executeUpdate(const SqlStatement& statement, bool* full) {
  // Cleared first, so a refused call or a success never leaves a stale true.
  if (full) *full = false;
  bool ok = false;
  if (!inDatabase([&](SqliteConnection& db) {
        ok = db.execute(statement);
        if (!ok && full) *full = db.lastFailureWasFull();
      }))
    return false;
  return ok;
}

bool DatabaseQueue::executeQuery(const SqlStatement& statement, const RowBlock& row) {
  bool ok = false;
  if (!inDatabase([&](SqliteConnection& db) { ok = db.query(statement, row); })) return false;
  return ok;
}

bool DatabaseQueue::inTransaction(const std::vector<SqlStatement>& statements, bool* full) {
  if (full) *full = false;
  // Checked before queueing, so nothing is submitted for an empty list.
  if (statements.empty()) return false;
  bool ok = false;
  if (!inDatabase([&](SqliteConnection& db) {
        ok = db.transaction(statements);
        if (!ok && full) *full = db.lastFailureWasFull();
      }))
    return false;
  return ok;
}
