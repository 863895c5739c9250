#pragma once
// The urgent notices of the last fetch with the user's read marks (table
// "urgent_notice"). The notice loader replaces the whole table with every
// successful fetch; a notice keeps its mark because UrgentNoticeEntity reads
// it back here when it is built from the answer.
//
// "info_id" is an INTEGER column, which would turn a value that is no
// notice id into one (true into 1, the text "1e3" into 1000): only a number
// id (modelfields::numberID) is stored there, anything else as NULL, and a
// notice without a number id finds its read mark by its title and date.
//
// THREADS: any thread; each operation is one unit (or one transaction) on
// the database queue. Not from inside a database row callback.

#include <cstdint>
#include <memory>
#include <string>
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
  // when it is unread or not stored, when the value is no number id, or
  // when there is no database.
  bool selectUrgentNoticeWithID(const ModelValue& infoID);
  bool selectUrgentNoticeWithID(int64_t infoID);
  // The same for a notice without a number id, by its title and date.
  bool selectUrgentNoticeWithoutID(const std::string& title, const std::string& pubDate);

  // Replaces the whole table in one transaction (rolled back at the first
  // failing statement); an empty list empties it.
  void insertUrgentNoticeWith(const std::vector<std::shared_ptr<UrgentNoticeEntity>>& notices);

  // The unread notices, in the order SQLite yields them: rowID, info_id (a
  // number id, else absent), title and pub_date set; is_read stays false.
  std::vector<std::shared_ptr<UrgentNoticeEntity>> selectUrgentNoticeNotIsRead();

  // Marks the notice of that number id read (no number id: nothing).
  void updateUrgentNoticeIsReadWith(const ModelValue& infoID);
  void updateUrgentNoticeIsReadWith(int64_t infoID);
  // Marks the notice of that local row read (UrgentNoticeEntity::rowID).
  void updateUrgentNoticeIsReadWithRowID(int64_t rowID);
};
