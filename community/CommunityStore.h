#pragma once
// The local rows of the class chat ("chat") and album ("photo") that more
// than one screen touches: the newest id of a class, and deleting rows by
// the ids a server answer lists.
//
//   int64_t newest = CommunityStore::newestID(CommunityStore::Table::Chat, uuid);
//   CommunityStore::deleteRows(CommunityStore::Table::Photo,
//                              CommunityStore::idsToDelete(answer["delete_photo"]));
//   std::string why = CommunityStore::store(inserts);   // "" once stored
//
// Ids to delete come from outside: the members of a JSON array that are
// number ids as a message's or a photo's own id is read (7002, "7001",
// "7001.0"; modelfields::numberID) are taken, the rest ("12abc", 0,
// fractions, objects, anything not an array) give none. They are bound as
// parameters, in statements of at most kDeleteChunk ids each, so no count
// of ids can pass SQLite's limit of parameters.
//
// THREADS: any thread; the work runs on the database queue (SqliteManager).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/SqlStatement.h"

class CommunityStore {
 public:
  enum class Table { Chat, Photo };
  static constexpr size_t kDeleteChunk = 500;

  // The highest id of the table's rows of the class (relation id); 0 when
  // there is none.
  static int64_t newestID(Table table, const std::string& relationID);
  // The number ids among the members of the array, in order; none for
  // anything else.
  static std::vector<int64_t> idsToDelete(const nlohmann::json& value);
  // Deletes the rows with those ids, whatever their class, in one
  // transaction. No ids: nothing runs (true).
  static bool deleteRows(Table table, const std::vector<int64_t>& ids);
  // Whether the chat of the class holds a message of the member (user id)
  // with that text whose id is above `after`.
  static bool hasMessage(const std::string& relationID, const std::string& userID, const std::string& content,
                         int64_t after);
  // Runs the statements in one transaction: "" when they were stored (or
  // there were none), else what the member is told: "存储空间不足" when
  // the disk was full, "文件写入失败" for any other failure.
  static std::string store(const std::vector<SqlStatement>& statements);
};
