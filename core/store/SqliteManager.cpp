#include "core/store/SqliteManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/AssignDao.h"
#include "core/store/ClazzDao.h"
#include "core/store/FileManager.h"
#include "core/store/ScormDao.h"
#include "core/store/StudyDao.h"
#include "core/store/UrgentNoticeDao.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

namespace {

// The runner's own tables, created in this order.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS chat (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, relation_id VARCHAR, "
    "user_id VARCHAR, realname VARCHAR, content VARCHAR, avatar VARCHAR, create_time VARCHAR);",
    "CREATE TABLE IF NOT EXISTS photo (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, realname VARCHAR, "
    "title VARCHAR, zan_count INTEGER, zan INTEGER, url VARCHAR, file_name VARCHAR, create_time VARCHAR, "
    "user_id INTEGER, relation_id VARCHAR);",
    "CREATE TABLE IF NOT EXISTS course (id INTEGER, course_no VARCHAR, category_id VARCHAR, course_name VARCHAR, "
    "course_introduction VARCHAR, logo VARCHAR, course_type INTEGER, courseware_type INTEGER, lecturer VARCHAR, "
    "lecturer_avatar VARCHAR, lecturer_introduction VARCHAR, elective_count INTEGER, comment_score INTEGER, "
    "comment_count INTEGER, period INTEGER, credit INTEGER, is_test INTEGER, create_time VARCHAR, "
    "deleted INTEGER, definition INTEGER);",
    "CREATE TABLE IF NOT EXISTS notice (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content VARCHAR, "
    "create_time VARCHAR, is_read INTEGER, uuid VARCHAR, creator VARCHAR);",
    "CREATE TABLE IF NOT EXISTS channel (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, channel_id VARCHAR, "
    "course_id VARCHAR, sn INTEGER);",
    "CREATE TABLE IF NOT EXISTS user_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, "
    "user_course_id VARCHAR, status INTEGER, progress FLOAT, complete_year VARCHAR, elective_time VARCHAR, "
    "user_course_type VARCHAR);",
    "CREATE TABLE IF NOT EXISTS download_course (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "course_sco_id VARCHAR, status INTEGER, progress FLOAT, create_time VARCHAR);",
};

// The catalogue table carries no key on "id" and its creation text stays as
// it is; without this index every per-course "delete from course where id = ?"
// of a replacing write scans the whole table (quadratic in the list's length).
// It is made after the tables at every start, so a database made by an
// older build gets it too.
const char* const kCourseIdIndex = "CREATE INDEX IF NOT EXISTS course_id_index ON course (id);";

// Why a lesson's download stopped ("存储空间不足"...), kept with its row so
// that it still reads so after a restart. Added at every start where it is
// missing, so a database made by an older build gets it too.
const char* const kDownloadReasonColumn = "reason";
const char* const kAddDownloadReason = "ALTER TABLE download_course ADD COLUMN reason VARCHAR;";

// The schema this build writes; upgrades step from older versions up to it.
constexpr int32_t kCurrentVersion = 0;

// The queue of this thread's innermost UsingQueue scope, if any.
thread_local const std::shared_ptr<DatabaseQueue>* tScopedQueue = nullptr;

// What SQLite keeps beside a database file while it writes it.
const char* const kSidecars[] = {"-journal", "-wal", "-shm"};

bool isFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Removes a file made beside the database, with what SQLite kept beside it.
void removeWithSidecars(const std::string& path) {
  ::unlink(path.c_str());
  for (const char* sidecar : kSidecars) ::unlink((path + sidecar).c_str());
}

}  // namespace

SqliteManager::UsingQueue::UsingQueue(std::shared_ptr<DatabaseQueue> queue)
    : queue_(std::move(queue)), outer_(tScopedQueue) {
  tScopedQueue = &queue_;
}

SqliteManager::UsingQueue::~UsingQueue() { tScopedQueue = outer_; }

SqliteManager& SqliteManager::sharedManager() { return base::AppContext::current().single<SqliteManager>(); }

std::shared_ptr<DatabaseQueue> SqliteManager::queue() const {
  if (tScopedQueue) return *tScopedQueue;
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_;
}

void SqliteManager::setQueue(std::shared_ptr<DatabaseQueue> queue, std::shared_ptr<Login> member) {
  std::shared_ptr<DatabaseQueue> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(queue_);
    queue_ = std::move(queue);
    member_ = std::move(member);
  }
  // `old` goes here, outside the lock: its units finish and its file closes
  // once the last caller still using it lets go.
}

SqliteManager::Current SqliteManager::current() const {
  Current out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out.queue = queue_;
    out.member = member_;
  }
  if (out.queue && !out.member) out.member = DataManager::sharedManager().login.load();
  return out;
}

SqliteManager::Tables SqliteManager::createDatabase() {
  const std::string path = FileManager::sharedManager().databasePath();
  if (path.empty()) {
    base::log::line("createDatabase: no user folder; the database stays closed");
    setQueue(nullptr);
    return Tables::Failed;
  }
  return createDatabase(path);
}

SqliteManager::Tables SqliteManager::createDatabase(const std::string& path) {
  if (DatabaseQueue::isInsideUnit()) {
    // Replacing the queue from one of its own units would have it wait for itself.
    base::log::line("createDatabase: refused inside a running database unit");
    return Tables::Failed;
  }
  Opened opened = openAt(path, nullptr);
  setQueue(opened.queue);
  return opened.tables;
}

SqliteManager::Opened SqliteManager::openAt(const std::string& path, bool* damaged, bool fresh) {
  Opened out;
  struct stat st {};
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    // A folder, a link...: no database can be opened there.
    base::log::format("createDatabase: %s is not a file", path.c_str());
    if (damaged) *damaged = true;
    return out;
  }
  if (existed && !fresh && st.st_size == 0) {
    // SQLite would read it as a new database, its member's records gone
    // without a word. The client never leaves one (a new database takes
    // the name only once made whole): it was cut short.
    base::log::format("createDatabase: %s is empty", path.c_str());
    if (damaged) *damaged = true;
    return out;
  }
  if (!existed) {
    // A member's first database: made whole under a working name, then
    // put in place, so the name never holds a file cut short by a kill or
    // a full disk (which would read as a damaged one).
    auto made = madeBeside(path, out.tables);
    if (!made) return out;
    if (!base::files::moveReplacing(*made, path)) {
      removeWithSidecars(*made);
      out.tables = Tables::Failed;
      return out;
    }
  }
  // The user's study record: the file is the owner's alone (SQLite gives
  // its journal the same permissions).
  base::files::restrictToOwner(path);
  out.queue = DatabaseQueue::open(path);
  if (!out.queue) {
    out.tables = Tables::Failed;
    return out;
  }
  if (!fresh) {
    // A file that is no database, or one cut short or damaged, reads as
    // such at once: no table of it can be trusted.
    bool readable = true;
    out.queue->inDatabase([&readable](SqliteConnection& db) {
      bool ok = false;
      const bool ran = db.query(SqlStatement("PRAGMA quick_check;"), [&ok](const nlohmann::json& row) {
        if (!row.empty() && base::textOf(row.begin().value()) == "ok") ok = true;
      });
      readable = ran ? ok : !db.lastFailureWasDamage();
    });
    if (!readable) {
      base::log::format("createDatabase: %s does not read as a database", path.c_str());
      if (damaged) *damaged = true;
      return out;
    }
  }
  UsingQueue scope(out.queue);
  out.tables = createMultiTables();
  return out;
}

std::optional<std::string> SqliteManager::madeBeside(const std::string& path, Tables& tables) {
  const std::string folder = base::files::parentPath(path);
  auto work = base::files::createWorkingFile(folder, base::files::lastComponent(path), 0600);
  if (!work) {
    const int why = errno;
    base::log::format("createDatabase: no new database can be made beside %s", path.c_str());
    tables = isFull(why) ? Tables::Full : Tables::Failed;
    return std::nullopt;
  }
  ::close(work->fd);
  Opened fresh = openAt(work->path, nullptr, true);
  tables = fresh.tables;
  fresh.queue.reset();  // closed: it moves
  if (tables != Tables::Made) {
    removeWithSidecars(work->path);
    return std::nullopt;
  }
  return work->path;
}

SqliteManager::Opened SqliteManager::openAside(const std::string& path, bool reuseOpen) {
  if (DatabaseQueue::isInsideUnit()) {
    base::log::line("createDatabase: refused inside a running database unit");
    return {};
  }
  if (reuseOpen) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_ && queue_->path() == path) return {queue_, Tables::Made, ""};
  }
  bool damaged = false;
  Opened first = openAt(path, &damaged);
  if (first.tables == Tables::Made) return first;
  first.queue.reset();  // closed: the file may be set aside
  if (!damaged) return {nullptr, first.tables, ""};

  // A new database is made whole under a working name first; only then is
  // the one that does not read set aside and the new one put in its place,
  // so a disk too full for it (or a kill) leaves the old file as it was.
  Tables made = Tables::Failed;
  auto fresh = madeBeside(path, made);
  if (!fresh) return {nullptr, made, ""};
  const std::string folder = base::files::parentPath(path);
  const std::string name = base::files::lastComponent(path);
  auto aside = base::files::setAsideBelow(folder, name);
  if (!aside) {
    removeWithSidecars(*fresh);
    return {nullptr, Tables::Failed, ""};
  }
  // A journal left beside the old file belongs to it, never to the new one.
  for (const char* sidecar : kSidecars) {
    const std::string left = name + sidecar;
    if (!base::files::exists(base::files::join(folder, left))) continue;
    if (!base::files::renameBelow(folder, left, *aside + sidecar)) base::files::removeBelow(folder, left);
  }
  if (!base::files::moveReplacing(*fresh, path)) {
    removeWithSidecars(*fresh);
    return {nullptr, Tables::Failed, ""};
  }
  base::log::format("createDatabase: %s did not read as a database; set aside as %s, a new one made",
                    path.c_str(), aside->c_str());
  Opened out = openAt(path, nullptr);
  if (out.tables != Tables::Made) out.queue.reset();
  out.setAside = *aside;
  return out;
}

SqliteManager::Tables SqliteManager::createMultiTables() {
  // Each table is tried whatever came of the one before; a table that could
  // not be made (a full disk) makes the whole answer a failure, so that a
  // sign-in never goes on to a database without its tables.
  bool made = false;
  bool full = false;
  auto take = [&made, &full](bool ok, bool wasFull) {
    if (ok) return;
    made = false;
    full = full || wasFull;
  };
  if (auto q = queue()) {
    made = true;
    const bool ran = q->inDatabase([&take](SqliteConnection& db) {
      auto run = [&db, &take](const char* sql) {
        const bool ok = db.execute(SqlStatement(sql));
        take(ok, !ok && db.lastFailureWasFull());
      };
      for (const char* sql : kCreateStatements) run(sql);
      run(kCourseIdIndex);
      bool hasReason = false;
      db.query(SqlStatement("PRAGMA table_info(download_course);"), [&](const nlohmann::json& column) {
        if (base::textOf(base::objectWithKey(column, "name")) == kDownloadReasonColumn) hasReason = true;
      });
      if (!hasReason) run(kAddDownloadReason);
    });
    if (!ran) made = false;
  }
  // Each creation runs before its `full` is read: in one call's arguments
  // the two would be read in no set order.
  auto create = [&take](auto& dao) {
    bool wasFull = false;
    const bool ok = dao.createTable(&wasFull);
    take(ok, wasFull);
  };
  create(ScormDao::sharedInstance());
  create(StudyDao::sharedInstance());
  create(ClazzDao::sharedInstance());
  create(AssignDao::sharedInstance());
  create(UrgentNoticeDao::sharedInstance());
  upgradeTheSqlite();
  if (made) return Tables::Made;
  base::log::line(full ? "createDatabase: the tables cannot be made: the disk is full"
                       : "createDatabase: the tables cannot be made");
  return full ? Tables::Full : Tables::Failed;
}

void SqliteManager::upgradeTheSqlite() {
  int32_t version = 0;
  executeQueryWithSql(SqlStatement("PRAGMA user_version;"), [&](const nlohmann::json& row) {
    const nlohmann::json* value = row.empty() ? nullptr : &row.begin().value();
    version = value ? static_cast<int32_t>(base::intValue(*value)) : 0;
    base::log::format("user_version = %d", version);
  });
  upgradeTheSqlite(version);
  executeUpdateWithSql(SqlStatement(std::string("PRAGMA user_version = ") + std::to_string(kCurrentVersion) + ";"),
                       [](bool ok) {
                         if (ok) base::log::line("Set Version OK!");
                       });
}

void SqliteManager::upgradeTheSqlite(int32_t version) {
  // The hook for schema upgrades: each step would bring the schema from one
  // version to the next, up to kCurrentVersion. The current schema is the
  // first and only one, so no version has a step and nothing runs. (Steps,
  // when they come, run in a loop rather than one call per version, so a
  // damaged version far below 0 cannot exhaust the stack.)
  if (version >= kCurrentVersion) return;
}

void SqliteManager::executeUpdateWithSql(const SqlStatement& statement, const SuccessBlock& success) {
  bool ok = false;
  if (auto q = queue()) ok = q->executeUpdate(statement);
  if (success) success(ok);
}

void SqliteManager::executeQueryWithSql(const SqlStatement& statement, const RowBlock& row, const EndBlock& end) {
  if (auto q = queue()) q->executeQuery(statement, row);
  if (end) end();
}

void SqliteManager::beginTransactionWithSqlArray(const std::vector<SqlStatement>& statements,
                                                 const SuccessBlock& success) {
  bool ok = false;
  if (auto q = queue(); q && !statements.empty()) ok = q->inTransaction(statements);
  if (success) success(ok);
}
