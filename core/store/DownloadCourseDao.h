#pragma once
// The rows of table "download_course": one per lesson that was queued for
// offline study and not cancelled or deleted, keyed by the lesson key
// ("<course id>_<identifierref>"), with its download status and progress.
//
//   auto& rows = DownloadCourseDao::sharedInstance();
//   rows.insertFresh(key, 2, 0.0f);            // queued: waiting
//   rows.updateStatus(key, 6, lesson->progress);
//   rows.countOfCourse(courseID, DownloadCourseDao::kAny, 6);  // rows not paused
//
// A course's rows are those whose key begins with "<course id>_"; the
// prefix is compared character for character (never LIKE), so "_" and "%"
// in keys match only themselves and course 12 never reaches course 120.
//
// THREADS: any thread; each operation is one unit (or one transaction) on
// the database queue.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store/BaseDao.h"

class Course;
class ImsmanifestXML;

class DownloadCourseDao : public BaseDao {
 public:
  // No status condition.
  static constexpr int32_t kAny = -1;

  static DownloadCourseDao& sharedInstance();

  // Status and progress of the lesson's rows, and why it stopped (the text
  // the user was told of a failure: "存储空间不足"...; empty for any other
  // status, and for a failure that reads as paused).
  bool updateStatus(const std::string& key, int32_t status, float progress, const std::string& reason = "");
  // The lesson queued anew, in one transaction: its rows deleted, one
  // inserted with status 0, progress 0 and the local time as create_time
  // ("yyyy-MM-dd HH:mm:ss"), then set to the status and progress. The row
  // gets a new id. False when it could not be written (`full`, when given:
  // because the disk is full); the rows are then as they were.
  bool insertFresh(const std::string& key, int32_t status, float progress, bool* full = nullptr);
  // The lesson's rows go; false when the statement failed.
  bool deleteLesson(const std::string& key);
  // Every row of the course goes.
  bool deleteCourse(int64_t courseID);

  // Rows of the course whose status is `equal` (kAny: any) and not `notEqual`
  // (kAny: no such condition).
  int64_t countOfCourse(int64_t courseID, int32_t equal, int32_t notEqual = kAny);
  // Rows whose status is `equal` (4: "已下载"), or not `equal` with `negate`.
  int64_t countWithStatus(int32_t equal, bool negate);

  // The download list's sections: each course with an enrolment and a
  // lesson whose row is finished (4) or, `finished` false, not finished,
  // newest queued first (by its newest row). `read` (when given) turns
  // false when the rows could not be read: no rows is then no answer.
  std::vector<std::shared_ptr<Course>> selectDownloadCourses(bool finished, bool* read = nullptr);
  // The course's lessons of that set with their download state, in the
  // manifest's order.
  std::vector<std::shared_ptr<ImsmanifestXML>> selectDownloadLessons(int64_t courseID, bool finished);

  struct Row {
    std::string key;
    int32_t status = 0;
    float progress = 0.0f;
    std::string reason;
  };
  // The row of the lesson (the last one when there are several).
  bool row(const std::string& key, Row& out);
  // Every row whose status is one of `statuses`, in id order.
  std::vector<Row> rowsWithStatus(const std::vector<int32_t>& statuses);
};
