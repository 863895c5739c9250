/*
 * Uses its own SQLite connection to the database file to write the course catalogue and to read
 * pages of photos and chat messages. Each list reader opens the connection, collects every row
 * with nulls as empty texts, closes it, and only then builds the models. Course writes are one
 * exclusive transaction. writeCourses does the row work on a connection whose transaction is
 * already begun, so a caller can fold it into its own transaction.
 */
#include "core/store/DBAccress.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/model/Course.h"
#include "core/model/ModelFields.h"
#include "core/model/Photo.h"
#include "core/store/FileManager.h"
#include "platform/base/Value.h"

namespace {

// The page filter: newest first, with an id bound only when paging.
SqlStatement pageQuery(const std::string& columns, const char* table, const std::string& relationID, int32_t type,
                       int64_t id, int32_t limit) {
  // The relation id is always bound. With id 50, type 0 adds " and id < ?" (older rows) and any
  // other type adds " and id >= ?". With id 0 nothing is added and the newest page comes back. The
  // limit is written into the text, not bound.
  std::string sql = "select " + columns + " from " + table + " where relation_id = ?";
  std::vector<SqlValue> values{relationID};
  if (id != 0) {
    sql += type == 0 ? " and id < ?" : " and id >= ?";
    values.emplace_back(id);
  }
  sql += " order by id desc limit " + std::to_string(limit);
  return SqlStatement(std::move(sql), std::move(values));
}

std::string text(const nlohmann::json& row, const char* key) { return base::textOf(base::objectWithKey(row, key)); }

}  // namespace

DBAccress::DBAccress() : db(FileManager::sharedManager().databasePath()) {}

DBAccress::DBAccress(std::string path) : db(std::move(path)) {}

void DBAccress::openDatabase() { db.open(); }

void DBAccress::closeDatabase() { db.close(); }

void DBAccress::insertCourse(const std::vector<std::shared_ptr<Course>>& courses, const std::string& sourceID,
                             int32_t mode) {
  openDatabase();
  insertCourse(db, courses, mode);
  closeDatabase();
}

bool DBAccress::insertCourse(SqliteConnection& db, const std::vector<std::shared_ptr<Course>>& courses, int32_t mode) {
  // When the exclusive lock cannot be taken this answers false with nothing begun; after that, a
  // failure in writeCourses or in the commit ends in a rollback.
  if (!db.beginExclusive()) return false;
  bool ok = writeCourses(db, courses, mode);
  if (ok) ok = db.commit();
  if (!ok) db.rollback();
  return ok;
}

bool DBAccress::writeCourses(SqliteConnection& db, const std::vector<std::shared_ptr<Course>>& courses, int32_t mode) {
  bool ok = true;
  // Prepared once for the whole list: a long list costs a bind and a step per row.
  std::optional<SqliteConnection::Prepared> remove;
  // Mode 0 replaces: each course's row is deleted by id before its insert. Other modes only
  // insert.
  if (mode == 0) remove.emplace(db.prepared("delete from course where id = ? "));
  auto insert = db.prepared(
      "insert into course (id,course_no,category_id,course_name,course_introduction,logo,course_type,"
      "courseware_type,lecturer,lecturer_avatar,lecturer_introduction,elective_count,comment_score,"
      "comment_count,period,credit,is_test,create_time,deleted,definition) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const auto& k : courses) {
    if (!k) continue;
    // A failed delete turns the result false but the loop goes on; a failed insert returns at once
    // and leaves the rollback to the caller.
    if (remove) ok = remove->execute(k->courseID) && ok;
    // A course flagged deleted gets no new row, so in mode 0 it is only removed.
    if (k->deleted == 0) {
      const bool inserted =
          insert.execute(k->courseID, k->courseNO, SqlValue::fromJson(k->categoryID.toJson()), k->courseName,
                         k->courseIntroduction, k->logo, k->courseType, k->coursewareType, k->lecturer, k->avatar,
                         k->lecturerIntroduction, k->elective, k->score, k->commentCount, k->period, k->credit,
                         k->isTest, k->createTime, k->deleted, k->definition);
      if (!inserted) return false;
    }
  }
  return ok;
}

int32_t DBAccress::loadPhotoList(std::vector<std::shared_ptr<Photo>>& list, int32_t type, int64_t photoID,
                                 const std::string& relationID) {
  openDatabase();
  std::vector<nlohmann::json> rows;
  db.query(pageQuery("id, realname, title, zan_count, zan, url, file_name, create_time, user_id, relation_id",
                     "photo", relationID, type, photoID, kPhotoPageSize),
           [&](const nlohmann::json& row) { rows.push_back(base::nonull(row)); });
  closeDatabase();
  for (const auto& row : rows) {
    auto p = std::make_shared<Photo>();
    p->ID = modelfields::idField(row, "id");
    p->realname = text(row, "realname");
    p->title = text(row, "title");
    p->zanCount = modelfields::intField(row, "zan_count");
    p->zan = modelfields::intField(row, "zan");
    p->url = text(row, "url");
    p->filename = text(row, "file_name");
    p->createTime = text(row, "create_time");
    p->userID = modelfields::idField(row, "user_id");
    p->setThumbnail();
    list.push_back(std::move(p));
  }
  // Answers the number of rows read in this call, at most kPhotoPageSize, not the size of `list`,
  // which is appended to and never cleared.
  return static_cast<int32_t>(rows.size());
}

int32_t DBAccress::loadChatList(std::vector<std::shared_ptr<Chat>>& list, int32_t type, int64_t chatID,
                                const std::string& relationID) {
  openDatabase();
  std::vector<nlohmann::json> rows;
  db.query(pageQuery("id, user_id, realname, content, avatar, create_time", "chat", relationID, type, chatID,
                     kChatPageSize),
           [&](const nlohmann::json& row) { rows.push_back(base::nonull(row)); });
  closeDatabase();
  for (const auto& row : rows) {
    auto c = std::make_shared<Chat>();
    c->ID = modelfields::idField(row, "id");
    c->userID = modelfields::idField(row, "user_id");
    c->realname = text(row, "realname");
    c->content = text(row, "content");
    c->avatar = text(row, "avatar");
    c->createTime = text(row, "create_time");
    list.push_back(std::move(c));
  }
  // As with photos: the rows are added after what `list` already holds, and the count is at most
  // kChatPageSize.
  return static_cast<int32_t>(rows.size());
}
