/*
 * Keeps the urgent notices of the last batch with their read marks in one SQLite table, which is
 * replaced as a whole and queried by notice id or, for a notice without one, by title and date.
 * Each notice id passes through modelfields::numberID before it is bound, so only a number id is
 * stored or matched; a notice without one is stored with NULL and is found again by the
 * title-and-date lookup. Reads go through BaseDao's query and rows, and writes go through update
 * or transaction.
 */
#include "core/store/UrgentNoticeDao.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/model/UrgentNoticeEntity.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

UrgentNoticeDao& UrgentNoticeDao::sharedInstance() { return base::AppContext::current().single<UrgentNoticeDao>(); }

bool UrgentNoticeDao::createTable(bool* full) {
  // IF NOT EXISTS lets this run at every start without touching rows already stored.
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS urgent_notice (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, info_id INTEGER, "
      "title VARCHAR, pub_date VARCHAR, is_read INTEGER);"), full);
}

namespace {

// The notice id to store and match: a number id, else NULL.
SqlValue storedID(const ModelValue& infoID) {
  // A value numberID accepts, such as 42, binds as that number; any other value binds the default
  // SqlValue.
  const auto id = modelfields::numberID(infoID.toJson());
  return id ? SqlValue(*id) : SqlValue();
}

}  // namespace

bool UrgentNoticeDao::selectUrgentNoticeWithID(const ModelValue& infoID) {
  const auto id = modelfields::numberID(infoID.toJson());
  // A value that is no number id never reaches the database and reads as unread.
  if (!id) return false;
  bool found = false;
  bool read = false;
  // The callback runs once per matching row, so when several rows share an id, the last row the
  // query yields decides the result.
  query(SqlStatement("select * from urgent_notice where info_id = ?", {*id}), [&](const nlohmann::json& row) {
    found = true;
    read = base::intValue(base::objectWithKey(row, "is_read")) != 0;
  });
  return found && read;
}

bool UrgentNoticeDao::selectUrgentNoticeWithoutID(const std::string& title, const std::string& pubDate) {
  bool found = false;
  bool read = false;
  // The "is null" test keeps a notice that has a number id from lending its mark to another notice
  // with the same title and date.
  query(SqlStatement("select * from urgent_notice where info_id is null and title = ? and pub_date = ?",
                     {title, pubDate}),
        [&](const nlohmann::json& row) {
          found = true;
          read = base::intValue(base::objectWithKey(row, "is_read")) != 0;
        });
  return found && read;
}

bool UrgentNoticeDao::selectUrgentNoticeWithID(int64_t infoID) {
  return selectUrgentNoticeWithID(ModelValue::integer(infoID));
}

void UrgentNoticeDao::insertUrgentNoticeWith(const std::vector<std::shared_ptr<UrgentNoticeEntity>>& notices) {
  std::vector<SqlStatement> statements;
  statements.reserve(notices.size() + 1);
  // The delete runs first in the same transaction, so the table ends up holding exactly this list;
  // the reserve counts this statement as the extra one.
  statements.emplace_back("delete from urgent_notice");
  for (const auto& e : notices) {
    // Null entries are skipped rather than stored as empty rows.
    if (!e) continue;
    statements.emplace_back("insert into urgent_notice (info_id, title, pub_date, is_read) VALUES (?, ?, ?, ?)",
                            std::vector<SqlValue>{storedID(e->info_id), e->title, e->pub_date,
                                                  e->is_read ? 1 : 0});
  }
  transaction(statements);
}

std::vector<std::shared_ptr<UrgentNoticeEntity>> UrgentNoticeDao::selectUrgentNoticeNotIsRead() {
  std::vector<std::shared_ptr<UrgentNoticeEntity>> out;
  for (const auto& raw : rows(SqlStatement("select * from urgent_notice where is_read = 0"))) {
    const nlohmann::json row = base::nonull(raw);
    auto e = std::make_shared<UrgentNoticeEntity>();
    e->rowID = base::intValue(base::objectWithKey(row, "id"));
    // A NULL or non-number info_id leaves the entity's id unset, and such a notice can be marked
    // read only through its rowID.
    if (const auto id = modelfields::numberID(base::objectWithKey(row, "info_id")))
      e->info_id = ModelValue::integer(*id);
    e->title = base::textOf(base::objectWithKey(row, "title"));
    e->pub_date = base::textOf(base::objectWithKey(row, "pub_date"));
    out.push_back(std::move(e));
  }
  return out;
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWith(const ModelValue& infoID) {
  const auto id = modelfields::numberID(infoID.toJson());
  // Without a number id no statement runs, so rows stored with NULL stay unread.
  if (id) update(SqlStatement("update urgent_notice set is_read = 1 where info_id = ?", {*id}));
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWith(int64_t infoID) {
  updateUrgentNoticeIsReadWith(ModelValue::integer(infoID));
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWithRowID(int64_t rowID) {
  update(SqlStatement("update urgent_notice set is_read = 1 where id = ?", {rowID}));
}
