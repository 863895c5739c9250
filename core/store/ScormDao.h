#pragma once
// The chapters and lessons of each course, as read from its manifest (table
// "scorm"), so that the chapter list, the players and the downloads work
// without the network. The rows of one course stand in table order chapter,
// its lessons, next chapter, its lessons; the chapter query relies on it.
//
// THREADS: any thread; each operation is one unit (or one transaction) on
// the database queue.

#include <memory>
#include <string>
#include <vector>

#include "core/store/BaseDao.h"

class ImsmanifestXML;

class ScormDao : public BaseDao {
 public:
  static ScormDao& sharedInstance();

  // True when the table stands; on a failure `full` says whether the disk
  // was full.
  bool createTable(bool* full = nullptr);

  // Replaces the course's rows in one transaction, rolled back at the first
  // failing statement: each chapter (type "1") followed by its lessons (type
  // "2", keyed "<courseID>_<identifierref>", file name "1.mp4" when unset).
  // Reading a lesson's file name stores the default in the entry, as
  // ImsmanifestXML::filename() does.
  void insertScorm(const std::vector<std::shared_ptr<ImsmanifestXML>>& chapters, const std::string& courseID);

  // The chosen quality's file of a lesson, when its download starts.
  void updateScormWithScoID(const std::string& scoID, const std::string& fileName);
};
