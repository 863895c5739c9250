#include "core/store/SqliteManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/AssignDao.h"
#include "core/store/ClazzDao.h"
#include "core/store/FileManager.h"
#include "core/store/ScormDao.h"
#include "core/store/StudyDao.h"
#include "core/store/UrgentNoticeDao.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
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

// An answer of openAside with nothing set aside and nothing wrong told.
SqliteManager::Opened opened(std::shared_ptr<DatabaseQueue> queue, SqliteManager::Tables tables) {
  SqliteManager::Opened out;
  out.queue = std::move(queue);
  out.tables = tables;
  return out;
}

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

bool SqliteManager::isCurrent(const DatabaseQueue& queue) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.get() == &queue;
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

SqliteManager::Opened SqliteManager::openAt(const std::string& path, Fault* fault, Mode mode) {
  Opened out;
  struct stat st {};
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    // A folder, a link...: no database can be opened there.
    base::log::format("createDatabase: %s is not a file", path.c_str());
    if (fault) *fault = Fault::Unreadable;
    return out;
  }
  if (existed && mode == Mode::Check && st.st_size == 0) {
    // SQLite would read it as a new database, its member's records gone
    // without a word. The client never leaves one (a new database takes
    // the name only once made whole): it was cut short.
    base::log::format("createDatabase: %s is empty", path.c_str());
    if (fault) *fault = Fault::Unreadable;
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
  if (mode == Mode::AsItStands) {
    // Read as it is, watched by asItStands.
    out.tables = Tables::Made;
    return out;
  }
  if (mode == Mode::Check) {
    // A file that is no database, or one cut short or damaged, reads as
    // such at once: no table of it can be trusted. One that reads is
    // written (its schema version, as it stands): a file that takes no
    // write would lose every second studied without a word.
    SqliteConnection::Fault found = SqliteConnection::Fault::None;
    out.queue->inDatabase([&found](SqliteConnection& db) {
      bool ok = false;
      if (!db.query(SqlStatement("PRAGMA quick_check;"), [&ok](const nlohmann::json& row) {
            if (!row.empty() && base::textOf(row.begin().value()) == "ok") ok = true;
          })) {
        found = db.lastFault();
        return;
      }
      if (!ok) {
        found = SqliteConnection::Fault::Damaged;
        return;
      }
      int64_t version = 0;
      db.query(SqlStatement("PRAGMA user_version;"), [&version](const nlohmann::json& row) {
        if (!row.empty()) version = base::intValue(row.begin().value());
      });
      // (A full disk is no fault of the file: it is told where a write meets it.)
      if (!db.execute(SqlStatement("PRAGMA user_version = " + std::to_string(version) + ";")))
        found = db.lastFault();
    });
    if (found != SqliteConnection::Fault::None) {
      const bool damaged = found == SqliteConnection::Fault::Damaged;
      base::log::format(damaged ? "createDatabase: %s does not read as a database"
                                : "createDatabase: %s takes no write",
                        path.c_str());
      if (fault) *fault = damaged ? Fault::Unreadable : Fault::Unwritable;
      return out;
    }
  }
  UsingQueue scope(out.queue);
  out.tables = createMultiTables();
  if (out.tables == Tables::Made && mode == Mode::Check) watch(out.queue);
  return out;
}

std::optional<std::string> SqliteManager::madeBeside(const std::string& path, Tables& tables,
                                                     const std::vector<SqlStatement>& rows) {
  const std::string folder = base::files::parentPath(path);
  auto work = base::files::createWorkingFile(folder, base::files::lastComponent(path), 0600);
  if (!work) {
    const int why = errno;
    base::log::format("createDatabase: no new database can be made beside %s", path.c_str());
    tables = isFull(why) ? Tables::Full : Tables::Failed;
    return std::nullopt;
  }
  ::close(work->fd);
  Opened fresh = openAt(work->path, nullptr, Mode::Fresh);
  tables = fresh.tables;
  if (tables == Tables::Made && !rows.empty()) {
    bool full = false;
    if (!fresh.queue->inTransaction(rows, &full)) {
      base::log::format("createDatabase: the study that still reads cannot be written beside %s", path.c_str());
      tables = full ? Tables::Full : Tables::Failed;
    }
  }
  fresh.queue.reset();  // closed: it moves
  if (tables != Tables::Made) {
    removeWithSidecars(work->path);
    return std::nullopt;
  }
  return work->path;
}

SqliteManager::Opened SqliteManager::asItStands(const std::string& path, Fault fault) {
  const bool unwritable = fault == Fault::Unwritable;
  base::log::format("createDatabase: %s %s and cannot be replaced: it is read as it stands, and what is studied "
                    "is not kept",
                    path.c_str(), unwritable ? "takes no write" : "does not read as a database");
  Opened out = openAt(path, nullptr, Mode::AsItStands);
  if (!out.queue) return opened(nullptr, Tables::Failed);
  out.fault = fault;
  // Told with it: a write it refuses is no news, nor, for one that does
  // not read, a read that fails.
  std::set<SqliteConnection::Fault> told{SqliteConnection::Fault::Unwritable};
  if (!unwritable) told.insert(SqliteConnection::Fault::Damaged);
  watch(out.queue, std::move(told));
  return out;
}

namespace {

// The columns carried over, as this build makes them: a damaged file's own
// schema names nothing here.
const char* const kStudyColumns[] = {"id", "course_sco_id", "user_course_id", "learn_times", "session_time",
                                     "lesson_location", "last_learn_time", "duration"};
const char* const kLessonColumns[] = {"id", "course_id", "sco_id", "course_sco_id", "sco_name",
                                      "sco_url", "type", "datetime", "filename"};
const char* const kSentColumns[] = {"id", "datetime", "record", "carried", "answered"};
// Row by row, no more rowids than this are looked up in one table (a
// damaged sequence may name any number).
constexpr int64_t kLookupLimit = 1'000'000;

template <size_t N>
SqlStatement insertOf(const char* table, const char* const (&columns)[N], const nlohmann::json& row) {
  std::string names, marks;
  std::vector<SqlValue> values;
  for (const char* column : columns) {
    names += (names.empty() ? "" : ", ") + std::string(column);
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(row.contains(column) ? SqlValue::fromJson(row[column]) : SqlValue());
  }
  return SqlStatement(std::string("insert into ") + table + " (" + names + ") values (" + marks + ")",
                      std::move(values));
}

// Every row of `table` (one of the member's, keyed by "id") that still
// reads, in order: a scan, and where the scan stops short every id up to
// the highest known looked up on its own, so that a damaged page costs
// only the rows on it. `whole` turns false when anything did not read.
std::vector<nlohmann::json> rowsThatRead(SqliteConnection& db, const std::string& table, bool& whole) {
  std::map<int64_t, nlohmann::json> rows;
  auto keep = [&rows](const nlohmann::json& row) { rows[base::intValue(base::objectWithKey(row, "id"))] = row; };
  if (!db.query(SqlStatement("select * from " + table + " order by id;"), keep)) {
    whole = false;
    int64_t top = rows.empty() ? 0 : rows.rbegin()->first;
    auto higher = [&top](const nlohmann::json& row) {
      if (!row.empty()) top = std::max(top, base::intValue(row.begin().value()));
    };
    db.query(SqlStatement("select seq from sqlite_sequence where name = ?;", {table}), higher);
    db.query(SqlStatement("select max(id) from " + table + ";"), higher);
    top = std::min(top, kLookupLimit);
    for (int64_t id = 1; id <= top; ++id)
      if (!rows.count(id)) db.query(SqlStatement("select * from " + table + " where id = ?;", {id}), keep);
  }
  std::vector<nlohmann::json> out;
  for (auto& [id, row] : rows) out.push_back(std::move(row));
  return out;
}

struct Rescued {
  std::vector<SqlStatement> rows;  // inserts into the new database
  SqliteManager::Kept kept = SqliteManager::Kept::Nothing;
};

// What of the member's unsent study still reads in a file about to be set
// aside.
Rescued rescueStudy(DatabaseQueue& queue) {
  Rescued out;
  queue.inDatabase([&out](SqliteConnection& db) {
    // A damaged page met row after row is logged once.
    db.watch({}, {});
    bool whole = true;
    std::vector<nlohmann::json> study = rowsThatRead(db, "scorm_study", whole);
    bool sentWhole = true;
    std::vector<nlohmann::json> sent = rowsThatRead(db, "study_sync", sentWhole);
    std::vector<nlohmann::json> lessons = rowsThatRead(db, "scorm", whole);
    // The lessons of the studied courses, so that a record names them.
    std::set<std::string> keys, courses;
    for (const auto& row : study) keys.insert(base::textOf(base::objectWithKey(row, "course_sco_id")));
    for (const auto& row : lessons)
      if (keys.count(base::textOf(base::objectWithKey(row, "course_sco_id"))))
        courses.insert(base::textOf(base::objectWithKey(row, "course_id")));
    for (const auto& row : lessons)
      if (courses.count(base::textOf(base::objectWithKey(row, "course_id"))))
        out.rows.push_back(insertOf("scorm", kLessonColumns, row));
    for (nlohmann::json row : study) {
      // Without the record sent last, the counters cannot go: it may have
      // carried them, and the server counted it.
      if (!sentWhole) row["learn_times"] = row["session_time"] = 0;
      out.rows.push_back(insertOf("scorm_study", kStudyColumns, row));
    }
    if (sentWhole && !sent.empty()) out.rows.push_back(insertOf("study_sync", kSentColumns, sent.back()));
    whole = whole && sentWhole;
    out.kept = whole ? SqliteManager::Kept::All : study.empty() ? SqliteManager::Kept::Nothing
                                                                : SqliteManager::Kept::Part;
    base::log::format("createDatabase: %zu study rows, %zu lesson rows%s read from %s%s", study.size(),
                      out.rows.size() - study.size() - (sentWhole && !sent.empty() ? 1 : 0),
                      sentWhole && !sent.empty() ? " and the record sent last" : "", db.path().c_str(),
                      whole ? "" : "; some did not read");
  });
  return out;
}

}  // namespace

SqliteManager::Opened SqliteManager::openAside(const std::string& path, bool reuseOpen) {
  if (DatabaseQueue::isInsideUnit()) {
    base::log::line("createDatabase: refused inside a running database unit");
    return {};
  }
  if (reuseOpen) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_ && queue_->path() == path) return opened(queue_, Tables::Made);
  }
  Fault fault = Fault::None;
  Opened first = openAt(path, &fault);
  if (first.tables == Tables::Made) return first;
  if (fault == Fault::None) return opened(nullptr, first.tables);
  // What of the member's study still reads goes into the new database.
  Rescued rescued;
  if (first.queue) rescued = rescueStudy(*first.queue);
  first.queue.reset();  // closed: the file may be set aside
  // A file that cannot be replaced (its folder takes no change, the file
  // is immutable) stays in use as it stands, read only: the member comes
  // in all the same. A disk too full for the new file refuses a damaged
  // one (there is room to make once some is freed).
  auto notReplaced = [&](Tables why) -> Opened {
    if (fault == Fault::Unwritable || why == Tables::Failed) return asItStands(path, fault);
    return opened(nullptr, why);
  };

  // A new database is made whole under a working name first; only then is
  // the old file set aside and the new one put in its place, so a disk too
  // full for it (or a kill) leaves the old file as it was. The old file
  // takes its set-aside name as a second name and keeps its own until the
  // new one replaces it in one rename: a kill between the two leaves it at
  // its name, to be set aside with its study at the next start, never a
  // name with nothing there (which would be a new member's empty database).
  Tables made = Tables::Failed;
  auto fresh = madeBeside(path, made, rescued.rows);
  if (!fresh) return notReplaced(made);
  const std::string folder = base::files::parentPath(path);
  const std::string name = base::files::lastComponent(path);
  auto aside = base::files::setAsideBelow(folder, name, true);
  if (!aside) {
    removeWithSidecars(*fresh);
    return notReplaced(Tables::Failed);
  }
  // A journal left beside the old file belongs to it, never to the new one.
  for (const char* sidecar : kSidecars) {
    const std::string left = name + sidecar;
    if (!base::files::exists(base::files::join(folder, left))) continue;
    if (!base::files::renameBelow(folder, left, *aside + sidecar)) base::files::removeBelow(folder, left);
  }
  if (!base::files::moveReplacing(*fresh, path)) {
    removeWithSidecars(*fresh);
    return opened(nullptr, Tables::Failed);
  }
  base::log::format("createDatabase: %s %s; set aside as %s, a new one made", path.c_str(),
                    fault == Fault::Unwritable ? "took no write" : "did not read as a database", aside->c_str());
  Opened out = openAt(path, nullptr);
  if (out.tables != Tables::Made) out.queue.reset();
  out.setAside = *aside;
  out.fault = fault;
  out.study = rescued.kept;
  return out;
}

void SqliteManager::watch(const std::shared_ptr<DatabaseQueue>& queue, std::set<SqliteConnection::Fault> toldBefore) {
  std::weak_ptr<DatabaseQueue> weak = queue;
  const std::string path = queue->path();
  queue->watch(
      [weak, path](SqliteConnection::Fault fault) {
        const bool damaged = fault == SqliteConnection::Fault::Damaged;
        base::log::warning(damaged ? "database: %s no longer reads as the member's database: study is not kept"
                                   : "database: %s takes no write: study is not kept",
                           path.c_str());
        if (!base::RunLoop::mainIfAny()) return;
        dispatch::main([weak, damaged] {
          auto q = weak.lock();
          if (!q || !SqliteManager::sharedManager().isCurrent(*q)) return;
          ShowManager::sharedManager().showInfo(damaged ? DataManager::kStudyNotKeptText
                                                        : DataManager::kStudyNotWrittenText);
        });
      },
      std::move(toldBefore));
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

bool SqliteManager::executeQueryWithSql(const SqlStatement& statement, const RowBlock& row, const EndBlock& end) {
  bool ok = false;
  if (auto q = queue()) ok = q->executeQuery(statement, row);
  if (end) end();
  return ok;
}

void SqliteManager::beginTransactionWithSqlArray(const std::vector<SqlStatement>& statements,
                                                 const SuccessBlock& success) {
  bool ok = false;
  if (auto q = queue(); q && !statements.empty()) ok = q->inTransaction(statements);
  if (success) success(ok);
}
