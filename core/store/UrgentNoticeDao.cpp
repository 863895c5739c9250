#include "core/store/UrgentNoticeDao.h"

#include <nlohmann/json.hpp>

#include "core/model/UrgentNoticeEntity.h"
#include "platform/base/AppContext.h"
#include "platform/base/Value.h"

UrgentNoticeDao& UrgentNoticeDao::sharedInstance() { return base::AppContext::current().single<UrgentNoticeDao>(); }

bool UrgentNoticeDao::createTable(bool* full) {
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS urgent_notice (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, info_id INTEGER, "
      "title VARCHAR, pub_date VARCHAR, is_read INTEGER);"), full);
}

bool UrgentNoticeDao::selectUrgentNoticeWithID(const ModelValue& infoID) {
  bool found = false;
  bool read = false;
  // "is": a notice sent without an id (stored as NULL) finds its own row
  // again, so a mark given by row survives the next answer.
  query(SqlStatement("select * from urgent_notice where info_id is ?", {SqlValue::fromJson(infoID.toJson())}),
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
  statements.emplace_back("delete from urgent_notice");
  for (const auto& e : notices) {
    if (!e) continue;
    statements.emplace_back("insert into urgent_notice (info_id, title, pub_date, is_read) VALUES (?, ?, ?, ?)",
                            std::vector<SqlValue>{SqlValue::fromJson(e->info_id.toJson()), e->title, e->pub_date,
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
    e->info_id = ModelValue::fromJson(base::objectWithKey(row, "info_id"));
    e->title = base::textOf(base::objectWithKey(row, "title"));
    e->pub_date = base::textOf(base::objectWithKey(row, "pub_date"));
    out.push_back(std::move(e));
  }
  return out;
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWith(const ModelValue& infoID) {
  update(SqlStatement("update urgent_notice set is_read = 1 where info_id = ?", {SqlValue::fromJson(infoID.toJson())}));
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWith(int64_t infoID) {
  updateUrgentNoticeIsReadWith(ModelValue::integer(infoID));
}

void UrgentNoticeDao::updateUrgentNoticeIsReadWithRowID(int64_t rowID) {
  update(SqlStatement("update urgent_notice set is_read = 1 where id = ?", {rowID}));
}
