/*
 * Wraps one SQLite file: it opens on demand, prepares statements through a cache keyed by SQL
 * text, binds SqlValue placeholders, turns result rows into JSON objects and runs statement lists
 * inside an exclusive transaction. A statement leaves the cache while it runs, and recycle puts it
 * back afterwards. Every failure passes through logError, which records the extended code for
 * lastFailureWasFull and lastFailureWasDamage. After watch, logError also maps the failure to a
 * Fault and calls the block once per kind. opening_ counts closes, so a Prepared taken before a
 * close can tell that its statement belongs to a gone handle.
 */
#include "core/store/SqliteConnection.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "platform/base/Log.h"

namespace {
// Prepared statements kept per connection; the runner's statements are a
// small fixed set, so this bound is never reached in practice.
constexpr size_t kCacheLimit = 64;
// How SQLite names a table a statement does not find.
constexpr const char* kNoSuchTable = "no such table: ";
}  // namespace

SqliteConnection::SqliteConnection(std::string path) : path_(std::move(path)) {}

SqliteConnection::~SqliteConnection() { close(); }

bool SqliteConnection::open() {
  // A second call keeps the open handle.
  if (db_) return true;
  if (path_.empty()) {
    base::log::line("sqlite: no database path to open");
    return false;
  }
  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE turns a missing file into a new empty database rather than a failure.
  const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    base::log::format("sqlite: cannot open database at %s: error %d: %s", path_.c_str(), rc,
                      db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // sqlite3_open_v2 may return a handle even when it fails; it is closed here, and closing a
    // null handle does nothing.
    sqlite3_close_v2(db);
    return false;
  }
  // A statement waits up to kBusyTimeoutMs for another connection's lock before reporting busy.
  // Extended codes let faultOf tell SQLITE_IOERR_READ apart from other I/O errors.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  db_ = db;
  return true;
}

void SqliteConnection::close() {
  if (!db_) return;
  // Cached statements are finalized first, because sqlite3_close refuses to close while any
  // statement is unfinalized.
  clearCache();
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    base::log::format("sqlite: closing %s: error %d: %s", path_.c_str(), rc, sqlite3_errmsg(db_));
    sqlite3_close_v2(db_);  // finishes once the last statement is finalized
  }
  db_ = nullptr;
  // Each close bumps opening_, which marks every Prepared made before it as stale (see
  // Prepared::ready and release).
  ++opening_;
}

void SqliteConnection::clearCache() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
}

SqliteConnection::Fault SqliteConnection::faultOf(int extendedCode) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_READ reduces to
  // SQLITE_IOERR, and the full code is then examined.
  switch (extendedCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Fault::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return Fault::Unwritable;
    case SQLITE_IOERR:
      // A read the disk failed, or a file shorter than its pages, does not
      // read; memory says nothing of the file; any other is a write refused.
      if (extendedCode == SQLITE_IOERR_READ || extendedCode == SQLITE_IOERR_SHORT_READ) return Fault::Damaged;
      if (extendedCode == SQLITE_IOERR_NOMEM) return Fault::None;
      return Fault::Unwritable;
    default:
      return Fault::None;
  }
}

// `tables` are the only names for which a "no such table" message counts as damage. `told`
// receives each new fault, and `toldBefore` lists faults already reported, so they are not
// reported again.
void SqliteConnection::watch(std::set<std::string> tables, FaultBlock told, std::set<Fault> toldBefore) {
  watched_ = true;
  tables_ = std::move(tables);
  told_ = std::move(told);
  toldFaults_ = std::move(toldBefore);
}

void SqliteConnection::logError(const char* what, const std::string& sql) {
  // With no open handle the code recorded is SQLITE_MISUSE and no fault is derived.
  const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
  lastFailure_ = code;
  const std::string message = db_ ? sqlite3_errmsg(db_) : "database not open";
  lastFault_ = db_ ? faultOf(code) : Fault::None;
  // Example: with "scorm" watched, "no such table: scorm" becomes Fault::Damaged, while a missing
  // table outside the set stays Fault::None.
  if (watched_ && lastFault_ == Fault::None && message.rfind(kNoSuchTable, 0) == 0 &&
      tables_.count(message.substr(std::char_traits<char>::length(kNoSuchTable))) > 0)
    lastFault_ = Fault::Damaged;  // a table that stood when the file was opened
  // A fault already told is logged at Debug instead of Info and is not passed to told_ again, so
  // repeated failures of one kind call the block once.
  const bool repeat = watched_ && lastFault_ != Fault::None && toldFaults_.count(lastFault_) > 0;
  const base::log::Level level = repeat ? base::log::Level::Debug : base::log::Level::Info;
  base::log::line(level, "sqlite: " + std::string(what) + " failed: error " + std::to_string(code) + ": " + message +
                             "; statement: " + sql);
  if (!watched_ || lastFault_ == Fault::None || repeat) return;
  toldFaults_.insert(lastFault_);
  if (told_) told_(lastFault_);
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql) {
  // A cached statement is removed while in use, so a nested run of the same SQL prepares a second
  // copy instead of resetting the first in the middle of its steps.
  if (auto it = cache_.find(sql); it != cache_.end()) {
    sqlite3_stmt* stmt = it->second;
    cache_.erase(it);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // Only the first statement of the text is compiled; whatever `tail` points past is never run.
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    logError("prepare", sql);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // A null statement is returned as it is; run then gives false and Prepared::ready refuses it.
  if (!stmt) {  // only blanks or a comment: nothing to run
    base::log::format("sqlite: empty statement: %s", sql.c_str());
  }
  return stmt;
}

void SqliteConnection::recycle(const std::string& sql, sqlite3_stmt* stmt) {
  // Resetting and clearing bindings here is what lets bindText use SQLITE_STATIC: the caller's
  // strings are no longer referenced once the statement is back in the cache.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // A full cache is emptied whole, not trimmed, before the new entry goes in.
  if (cache_.size() >= kCacheLimit) clearCache();
  auto [it, inserted] = cache_.emplace(sql, stmt);
  // When the same SQL is already cached (a second copy prepared while the first was out), the
  // extra copy is finalized.
  if (!inserted) sqlite3_finalize(stmt);
}

bool SqliteConnection::bindCountMatches(sqlite3_stmt* stmt, size_t count, const std::string& sql) {
  // A count mismatch refuses the statement before anything is bound, so a missing value never runs
  // as an implicit NULL.
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (expected == static_cast<int>(count)) return true;
  base::log::format("sqlite: statement has %d placeholders but %zu values: %s", expected, count, sql.c_str());
  return false;
}

bool SqliteConnection::bindInteger(sqlite3_stmt* stmt, int index, int64_t value, const std::string& sql) {
  if (sqlite3_bind_int64(stmt, index, value) == SQLITE_OK) return true;
  logError("bind", sql);
  return false;
}

bool SqliteConnection::bindText(sqlite3_stmt* stmt, int index, const std::string& value, const std::string& sql) {
  // The text outlives the step (the statement's runner resets and clears it
  // before the caller gets it back), so SQLite need not copy it.
  if (sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK)
    return true;
  logError("bind", sql);
  return false;
}

bool SqliteConnection::bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value, const std::string& sql) {
  int rc = SQLITE_OK;
  switch (value.kind()) {
    case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
    case SqlValue::Kind::Integer: return bindInteger(stmt, index, value.integer(), sql);
    case SqlValue::Kind::Real: rc = sqlite3_bind_double(stmt, index, value.real()); break;
    case SqlValue::Kind::Text: return bindText(stmt, index, value.text(), sql);
  }
  if (rc == SQLITE_OK) return true;
  logError("bind", sql);
  return false;
}

bool SqliteConnection::bind(sqlite3_stmt* stmt, const SqlStatement& statement) {
  if (!bindCountMatches(stmt, statement.values.size(), statement.sql)) return false;
  for (size_t i = 0; i < statement.values.size(); ++i) {
    // Placeholders are numbered from 1, so values[0] binds to index 1; the first failing bind
    // stops the rest.
    if (!bindValue(stmt, static_cast<int>(i) + 1, statement.values[i], statement.sql)) return false;
  }
  return true;
}

// The JSON type follows the storage class of the value in this row, not the declared column type.
static nlohmann::json columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_NULL: return nullptr;
    default: {  // TEXT, and BLOB as its bytes
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      const int size = sqlite3_column_bytes(stmt, i);
      // Bytes are copied with their length, so embedded zero bytes are kept; a null pointer (empty
      // text or blob) gives "".
      return std::string(data ? data : "", data ? static_cast<size_t>(size) : 0);
    }
  }
}

bool SqliteConnection::steps(sqlite3_stmt* stmt, const std::string& sql, const RowBlock* row) {
  // A null or empty RowBlock still steps the statement to the end but builds no row objects.
  const bool wantsRows = row && *row;
  const int columns = wantsRows ? sqlite3_column_count(stmt) : 0;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    // Rows already handed to the block stay delivered even if a later step fails.
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
      logError("statement", sql);
      return false;
    }
    if (!wantsRows) continue;
    nlohmann::json dict = nlohmann::json::object();
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      dict[name ? name : ""] = columnValue(stmt, i);  // a later column of the same name wins
    }
    (*row)(dict);
  }
}

bool SqliteConnection::run(const SqlStatement& statement, const RowBlock* row) {
  // With no handle, logError records SQLITE_MISUSE as the last failure.
  if (!db_) {
    logError("statement", statement.sql);
    return false;
  }
  sqlite3_stmt* stmt = prepare(statement.sql);
  if (!stmt) return false;
  bool ok = bind(stmt, statement);
  if (ok) {
    // A throw can come only from the row block or from building its JSON; the statement must be
    // back in cache_ before the exception leaves, or close would find it unfinalized.
    try {
      ok = steps(stmt, statement.sql, row);
    } catch (...) {
      recycle(statement.sql, stmt);  // keep the connection closable
      throw;
    }
  }
  recycle(statement.sql, stmt);
  return ok;
}

bool SqliteConnection::execute(const SqlStatement& statement) { return run(statement, nullptr); }

bool SqliteConnection::query(const SqlStatement& statement, const RowBlock& row) { return run(statement, &row); }

// EXCLUSIVE takes the locks at BEGIN rather than at the first write; a lock held elsewhere is
// waited on up to the busy timeout.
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
  // An empty list is reported as a failure and starts nothing.
  if (statements.empty()) return false;
  if (!beginExclusive()) return false;
  for (const auto& statement : statements) {
    if (!execute(statement)) {
      // The remaining statements are skipped. lastFailure_ keeps the failing statement's code,
      // because rollback logs only when it fails itself.
      rollback();
      return false;
    }
  }
  // A failed COMMIT, for example on a busy or full disk, can leave the transaction open; rollback
  // ends it.
  if (!commit()) {
    rollback();
    return false;
  }
  return true;
}

// Both checks read only the most recent failure; a later success does not clear lastFailure_.
bool SqliteConnection::lastFailureWasFull() const { return (lastFailure_ & 0xff) == SQLITE_FULL; }

bool SqliteConnection::lastFailureWasDamage() const {
  const int primary = lastFailure_ & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

SqliteConnection::Prepared SqliteConnection::prepared(const std::string& sql) {
  // Without a handle the failure is logged here and the returned Prepared holds no statement, so
  // its ready() gives false.
  if (!db_) logError("statement", sql);
  return Prepared(*this, sql, db_ ? prepare(sql) : nullptr);
}

SqliteConnection::Prepared::Prepared(SqliteConnection& db, std::string sql, sqlite3_stmt* stmt)
    : db_(&db), sql_(std::move(sql)), stmt_(stmt), opening_(db.opening_) {}

SqliteConnection::Prepared::Prepared(Prepared&& other) noexcept
    : db_(other.db_), sql_(std::move(other.sql_)), stmt_(other.stmt_), opening_(other.opening_) {
  // The moved-from handle keeps db_ but no statement, so its destructor does nothing.
  other.stmt_ = nullptr;
}

SqliteConnection::Prepared& SqliteConnection::Prepared::operator=(Prepared&& other) noexcept {
  if (this != &other) {
    // The statement held before goes back to the cache or is finalized, as release decides.
    release();
    db_ = other.db_;
    sql_ = std::move(other.sql_);
    stmt_ = other.stmt_;
    opening_ = other.opening_;
    other.stmt_ = nullptr;
  }
  return *this;
}

SqliteConnection::Prepared::~Prepared() { release(); }

void SqliteConnection::Prepared::release() {
  if (!stmt_) return;
  // A statement of the file as it was before a close goes with it (the
  // close left the connection to SQLite until its last statement goes).
  if (db_->opening_ == opening_) {
    db_->recycle(sql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

bool SqliteConnection::Prepared::ready(size_t count) {
  // A handle from before a close is refused even when it still holds a statement pointer, since
  // that statement belongs to the closed connection.
  if (db_->opening_ != opening_) {
    base::log::format("sqlite: statement prepared before %s was closed, refused: %s", db_->path_.c_str(),
                      sql_.c_str());
    return false;
  }
  if (!stmt_) return false;  // logged when it was prepared
  // Only the count is checked here; the values themselves are not bound by ready.
  return db_->bindCountMatches(stmt_, count, sql_);
}

bool SqliteConnection::Prepared::finish(bool bound) {
  // finish(false) skips stepping but still resets and clears, so a failed bind leaves the
  // statement ready to bind again; the statement stays in the handle until release.
  const bool ok = bound && db_->steps(stmt_, sql_, nullptr);
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return ok;
}
