#pragma once
// The urgent notices of the last fetch with the user's read marks (table
// "urgent_notice"). The notice loader replaces the whole table with every
// successful fetch; a notice keeps its mark because UrgentNoticeEntity reads
// it back here when it is built from the answer.
//
// THREADS: any thread; each operation is one unit (or one transaction) on
// the database queue. Not from inside a database row callback.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/ModelValue.h"
#include "core/store/BaseDao.h"

class UrgentNoticeEntity;

class UrgentNoticeDao : public BaseDao {
 public:
  static UrgentNoticeDao& sharedInstance();

  // True when the table stands; on a failure `full` says whether the disk
  // was full.
  bool createTable(bool* full = nullptr);

  // True when the last stored row of that notice id is marked read; false
  // when it is unread or not stored (or there is no database).
  bool selectUrgentNoticeWithID(const ModelValue& infoID);
  bool selectUrgentNoticeWithID(int64_t infoID);

  // Replaces the whole table in one transaction (rolled back at the first
  // failing statement); an empty list empties it.
  void insertUrgentNoticeWith(const std::vector<std::shared_ptr<UrgentNoticeEntity>>& notices);

  // The unread notices, in the order SQLite yields them: rowID, info_id (as
  // stored), title and pub_date set; is_read stays false.
  std::vector<std::shared_ptr<UrgentNoticeEntity>> selectUrgentNoticeNotIsRead();

  void updateUrgentNoticeIsReadWith(const ModelValue& infoID);
  void updateUrgentNoticeIsReadWith(int64_t infoID);
  // Marks the notice of that local row read (UrgentNoticeEntity::rowID).
  void updateUrgentNoticeIsReadWithRowID(int64_t rowID);
};
