#pragma once
// The base of the data-access objects. Each one is a single instance of the
// current application context, reached through its sharedInstance(), and
// runs every operation as one unit (or one transaction) on the runner's
// current queue, waiting for it; the result comes back on the caller's
// thread.
//
// databaseQueue() answers SqliteManager's queue at the moment of the call,
// so a database created again at the next sign-in is picked up at once.
// Without a queue every operation does nothing and the readers answer
// nothing (nullopt, an empty list, 0 or false).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/DatabaseQueue.h"
#include "core/store/SqlStatement.h"

class BaseDao {
 public:
  virtual ~BaseDao() = default;

  std::shared_ptr<DatabaseQueue> databaseQueue() const;

 protected:
  using RowBlock = DatabaseQueue::RowBlock;

  // One unit: false without a queue, when refused, or when the statement
  // failed; on a failure `full` (when given) says whether the disk was full.
  bool update(const SqlStatement& statement, bool* full = nullptr) const;
  // One unit; `row` runs inside it and must not touch the database.
  bool query(const SqlStatement& statement, const RowBlock& row) const;
  // One unit; the rows as SQLite gave them (nulls still null).
  std::vector<nlohmann::json> rows(const SqlStatement& statement) const;
  // One exclusive transaction, rolled back at the first failing statement;
  // on a failure `full` (when given) says whether the disk was full.
  bool transaction(const std::vector<SqlStatement>& statements, bool* full = nullptr) const;
  // `sql` (ending in "where") followed by the condition that the lesson key
  // in `column` is one of the course's ("substr(column, 1, n) = '37_'",
  // compared as text); the caller may add " and ..." conditions after it.
  static SqlStatement courseLessons(int64_t courseID, std::string sql, const char* column = "course_sco_id");
};
