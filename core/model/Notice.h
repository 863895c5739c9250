#pragma once
// A class or system notice of the message list (rows of the "notice" table).
//
// THREADS / DATABASE: initWithDictionary reads the read flag back from the
// database ("select is_read from notice where id = ?", bound, through
// SqliteManager on the database queue). Build notices after the query that
// produced the rows has ended, never inside its row callback (a database call
// from a row callback is refused; the notice would read as unread).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Notice {
 public:
  Notice() = default;
  // Keys: "id", "uuid", "content", "create_time"; isRead from the notice
  // table's row of that id ("is_read"), 0 when there is none.
  static std::shared_ptr<Notice> initWithDictionary(const nlohmann::json& dict);

  int64_t ID = 0;
  std::string uuid;
  std::string content;
  std::string createTime;
  int32_t isRead = 0;  // 0 unread, 1 read
};
