#include "core/store/SqliteConnection.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "platform/base/Log.h"

namespace {
// Prepared statements kept per connection; the runner's statements are a
// small fixed set, so this bound is never reached in practice.
constexpr size_t kCacheLimit = 64;
}  // namespace

SqliteConnection::SqliteConnection(std::string path) : path_(std::move(path)) {}

SqliteConnection::~SqliteConnection() { close(); }

bool SqliteConnection::open() {
  if (db_) return true;
  if (path_.empty()) {
    base::log::line("sqlite: no database path to open");
    return false;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    base::log::format("sqlite: cannot open database at %s: error %d: %s", path_.c_str(), rc,
                      db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  db_ = db;
  return true;
}

void SqliteConnection::close() {
  if (!db_) return;
  clearCache();
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    base::log::format("sqlite: closing %s: error %d: %s", path_.c_str(), rc, sqlite3_errmsg(db_));
    sqlite3_close_v2(db_);  // finishes once the last statement is finalized
  }
  db_ = nullptr;
}

void SqliteConnection::clearCache() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
}

void SqliteConnection::logError(const char* what, const std::string& sql) {
  const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
  const char* message = db_ ? sqlite3_errmsg(db_) : "database not open";
  base::log::format("sqlite: %s failed: error %d: %s; statement: %s", what, code, message, sql.c_str());
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    sqlite3_stmt* stmt = it->second;
    cache_.erase(it);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    logError("prepare", sql);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  if (!stmt) {  // only blanks or a comment: nothing to run
    base::log::format("sqlite: empty statement: %s", sql.c_str());
  }
  return stmt;
}

void SqliteConnection::recycle(const std::string& sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (cache_.size() >= kCacheLimit) clearCache();
  auto [it, inserted] = cache_.emplace(sql, stmt);
  if (!inserted) sqlite3_finalize(stmt);
}

bool SqliteConnection::bind(sqlite3_stmt* stmt, const SqlStatement& statement) {
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != static_cast<int>(statement.values.size())) {
    base::log::format("sqlite: statement has %d placeholders but %zu values: %s", expected,
                      statement.values.size(), statement.sql.c_str());
    return false;
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = statement.values[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
      case SqlValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, i + 1, v.integer()); break;
      case SqlValue::Kind::Real: rc = sqlite3_bind_double(stmt, i + 1, v.real()); break;
      case SqlValue::Kind::Text:
        // The statement outlives the step, so SQLite need not copy the text.
        rc = sqlite3_bind_text64(stmt, i + 1, v.text().data(), v.text().size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK) {
      logError("bind", statement.sql);
      return false;
    }
  }
  return true;
}

static nlohmann::json columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_NULL: return nullptr;
    default: {  // TEXT, and BLOB as its bytes
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      const int size = sqlite3_column_bytes(stmt, i);
      return std::string(data ? data : "", data ? static_cast<size_t>(size) : 0);
    }
  }
}

bool SqliteConnection::run(const SqlStatement& statement, const RowBlock* row) {
  if (!db_) {
    logError("statement", statement.sql);
    return false;
  }
  sqlite3_stmt* stmt = prepare(statement.sql);
  if (!stmt) return false;
  bool ok = bind(stmt, statement);
  if (ok) {
    const int columns = sqlite3_column_count(stmt);
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_ROW) {
        if (row && *row) {
          nlohmann::json dict = nlohmann::json::object();
          for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            dict[name ? name : ""] = columnValue(stmt, i);  // a later column of the same name wins
          }
          try {
            (*row)(dict);
          } catch (...) {
            recycle(statement.sql, stmt);  // keep the connection closable
            throw;
          }
        }
        continue;
      }
      logError("statement", statement.sql);
      ok = false;
      break;
    }
  }
  recycle(statement.sql, stmt);
  return ok;
}

bool SqliteConnection::execute(const SqlStatement& statement) { return run(statement, nullptr); }

bool SqliteConnection::query(const SqlStatement& statement, const RowBlock& row) { return run(statement, &row); }

bool SqliteConnection::beginExclusive() { return execute(SqlStatement("BEGIN EXCLUSIVE TRANSACTION")); }

bool SqliteConnection::commit() { return execute(SqlStatement("COMMIT TRANSACTION")); }

bool SqliteConnection::rollback() {
  // Some failures (a full disk, an interrupted statement) already end the
  // transaction inside SQLite; there is nothing left to roll back then.
  if (!inTransaction()) return true;
  return execute(SqlStatement("ROLLBACK TRANSACTION"));
}

bool SqliteConnection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool SqliteConnection::transaction(const std::vector<SqlStatement>& statements) {
  if (statements.empty()) return false;
  if (!beginExclusive()) return false;
  for (const auto& statement : statements) {
    if (!execute(statement)) {
      rollback();
      return false;
    }
  }
  if (!commit()) {
    rollback();
    return false;
  }
  return true;
}
