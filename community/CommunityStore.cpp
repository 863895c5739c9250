/*
 * Runs the shared SQLite manager's statements against the class chat and album tables, choosing
 * the table by an enum and binding every outside value as a parameter. Reads give the newest id or
 * whether a matching message exists. Deletions and stores each run as one transaction and report
 * success, or the failure text for the member.
 */
#include "community/CommunityStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Value.h"

namespace {

// Any value other than Chat maps to "photo".
const char* tableName(CommunityStore::Table table) {
  return table == CommunityStore::Table::Chat ? "chat" : "photo";
}

}  // namespace

int64_t CommunityStore::newestID(Table table, const std::string& relationID) {
  // Stays 0 unless the query's row callback sets it.
  int64_t newest = 0;
  SqliteManager::sharedManager().executeQueryWithSql(
      {std::string("select max(id) as newest from ") + tableName(table) + " where relation_id = ?", {relationID}},
      [&newest](const nlohmann::json& row) { newest = base::intValue(base::objectWithKey(row, "newest")); });
  return newest;
}

std::vector<int64_t> CommunityStore::idsToDelete(const nlohmann::json& value) {
  std::vector<int64_t> ids;
  if (!value.is_array()) return ids;
  for (const nlohmann::json& item : value)
    if (const auto id = modelfields::numberID(item)) ids.push_back(*id);
  return ids;
}

bool CommunityStore::deleteRows(Table table, const std::vector<int64_t>& ids) {
  if (ids.empty()) return true;
  std::vector<SqlStatement> statements;
  // 1200 ids give three statements, of 500, 500 and 200 placeholders, all in the same transaction.
  for (size_t start = 0; start < ids.size(); start += kDeleteChunk) {
    const size_t end = std::min(ids.size(), start + kDeleteChunk);
    std::string sql = std::string("delete from ") + tableName(table) + " where id in (";
    std::vector<SqlValue> values;
    for (size_t i = start; i < end; ++i) {
      sql += i == start ? "?" : ",?";
      values.emplace_back(ids[i]);
    }
    statements.emplace_back(sql + ")", std::move(values));
  }
  bool ok = false;
  // The result comes only from the transaction's callback; if it is never called, false is
  // returned.
  SqliteManager::sharedManager().beginTransactionWithSqlArray(statements, [&ok](bool done) { ok = done; });
  return ok;
}

std::string CommunityStore::store(const std::vector<SqlStatement>& statements) {
  if (statements.empty()) return "";
  auto queue = SqliteManager::sharedManager().queue();
  bool full = false;
  // A missing queue counts as a failure other than a full disk.
  if (queue && queue->inTransaction(statements, &full)) return "";
  return full ? DataManager::kNoSpaceText : DataManager::kWriteFailedText;
}

bool CommunityStore::hasMessage(const std::string& relationID, const std::string& userID, const std::string& content,
                                int64_t after) {
  bool found = false;
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select id from chat where relation_id = ? and user_id = ? and content = ? and id > ? limit 1",
       {relationID, userID, content, after}},
      [&found](const nlohmann::json&) { found = true; });
  return found;
}
