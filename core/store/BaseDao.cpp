/*
 * Each helper fetches SqliteManager's queue anew and hands the statement to it; a missing queue
 * makes the helper answer false (or no rows).
 */
#include "core/store/BaseDao.h"

#include <nlohmann/json.hpp>

#include "core/store/SqliteManager.h"

std::shared_ptr<DatabaseQueue> BaseDao::databaseQueue() const { return SqliteManager::sharedManager().queue(); }

bool BaseDao::update(const SqlStatement& statement, bool* full) const {
  // Cleared before anything else, so "full" reads false when there is no queue or the update
  // succeeds.
  if (full) *full = false;
  auto q = databaseQueue();
  return q && q->executeUpdate(statement, full);
}

bool BaseDao::query(const SqlStatement& statement, const RowBlock& row) const {
  auto q = databaseQueue();
  return q && q->executeQuery(statement, row);
}

std::vector<nlohmann::json> BaseDao::rows(const SqlStatement& statement) const {
  std::vector<nlohmann::json> out;
  query(statement, [&](const nlohmann::json& row) { out.push_back(row); });
  return out;
}

bool BaseDao::transaction(const std::vector<SqlStatement>& statements, bool* full) const {
  if (full) *full = false;
  auto q = databaseQueue();
  return q && q->inTransaction(statements, full);
}

SqlStatement BaseDao::courseLessons(int64_t courseID, std::string sql, const char* column) {
  const std::string prefix = std::to_string(courseID) + "_";
  // For course 37 the prefix is "37_", so the tail " substr(course_sco_id, 1, ?) = ?" binds 3 and
  // "37_".
  sql += std::string(" substr(") + column + ", 1, ?) = ?";
  return SqlStatement(std::move(sql), std::vector<SqlValue>{static_cast<int64_t>(prefix.size()), prefix});
}
