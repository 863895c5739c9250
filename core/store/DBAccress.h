#pragma once
// A direct handle on the signed-in user's database, beside the serial queue:
// its own connection to the same file, opened at the start and closed at the
// end of each operation. It stores the courses of a course list in table
// "course" in one transaction and reads the class album and chat one page at
// a time. Callers make one per call (DataManager's forwarders) and let it go.
//
// THREADS: runs on the caller's thread, outside the database queue and
// without a lock; the two connections meet only inside SQLite, where a
// statement that finds the file busy waits up to 2 seconds before it fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store/SqliteConnection.h"

class Course;
class Photo;
class Chat;

class DBAccress {
 public:
  static constexpr int32_t kPhotoPageSize = 39;
  static constexpr int32_t kChatPageSize = 20;

  // Prepares `db` on the current user's file (FileManager::databasePath());
  // without a user folder every operation fails quietly (logged).
  DBAccress();
  // Prepares `db` on the file at `path`.
  explicit DBAccress(std::string path);

  // Opens `db`, creating the file when absent.
  void openDatabase();
  void closeDatabase();

  // Stores the courses in one exclusive transaction. Mode 0 first deletes
  // each course's row by id (a failed delete does not stop the run) and
  // inserts only courses not marked deleted; any other mode only inserts
  // (courses marked deleted are still skipped). The first failed insert ends
  // the run; any failure rolls back every change of the call. `sourceID` is
  // not used.
  void insertCourse(const std::vector<std::shared_ptr<Course>>& courses, const std::string& sourceID, int32_t mode);
  // The same on an open connection (a unit of the database queue); false
  // when it was rolled back.
  static bool insertCourse(SqliteConnection& db, const std::vector<std::shared_ptr<Course>>& courses, int32_t mode);
  // Its statements inside a transaction the caller holds; false at the
  // first failed insert (the caller rolls back).
  static bool writeCourses(SqliteConnection& db, const std::vector<std::shared_ptr<Course>>& courses, int32_t mode);

  // Appends one page of the relation's photos (at most 39) or chat messages
  // (at most 20), newest first. With an id of 0 the newest page; otherwise
  // direction 0 gives rows with an id below it, any other direction rows
  // with an id at least it. Answers the number appended (0 when the file
  // cannot be opened).
  int32_t loadPhotoList(std::vector<std::shared_ptr<Photo>>& list, int32_t type, int64_t photoID,
                        const std::string& relationID);
  int32_t loadChatList(std::vector<std::shared_ptr<Chat>>& list, int32_t type, int64_t chatID,
                       const std::string& relationID);

  SqliteConnection db;
};
