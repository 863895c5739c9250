#pragma once
// An urgent notice, from the server ("info!pop") or from the "urgent_notice"
// table, with the user's read mark.
//
// THREADS / DATABASE: initWithDictionary asks UrgentNoticeDao for the stored
// read mark (selectUrgentNoticeWithID with info_id), a database operation on
// the database queue. Never call it from inside a database row callback (it
// would be refused and the notice read as unread). Readers of the table build
// entities with the default constructor and set the fields themselves
// (is_read stays false, as the unread list wants).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/BaseEntity.h"
#include "core/model/ModelValue.h"

class UrgentNoticeEntity : public BaseEntity {
 public:
  UrgentNoticeEntity() = default;
  // Keys: "id" (info_id, as sent), "title", "pub_date"; is_read from the
  // database (false when the notice is not stored).
  static std::shared_ptr<UrgentNoticeEntity> initWithDictionary(const nlohmann::json& dict);

  ModelValue info_id;     // the server's notice id, as the answer gave it (or not)
  std::string title;
  std::string pub_date;
  bool is_read = false;
  // The local row ("urgent_notice"."id") of an entity read from the table;
  // 0 otherwise. A notice is marked read by its row: the answer's id may be
  // missing or not a number, and then matches nothing.
  int64_t rowID = 0;
};
