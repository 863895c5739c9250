#pragma once
// The per-lesson study counters of table "scorm_study": visits and study
// seconds since the last upload, resume position, last visit and media
// duration, one row per (lesson key, enrolment).
//
// Only the visit operation inserts (at the first visit of a pair); the other
// writers update an existing row and change nothing without one. The
// callers read a counter, then pass it to the writer, which stores it + 1.
//
// The writes of a lesson being studied (visit, study seconds, position,
// duration) answer whether they were written. One that fails because the
// disk is full is told ("存储空间不足", as a download tells it), once: not
// again until such a write has been made, so a position written every
// second is not said every second. One that fails because the database no
// longer reads or takes no write (damaged, cut short, made read-only while
// the client runs) is told by the database once, at its first such
// failure, whatever statement met it (SqliteManager::watch); nothing is
// rebuilt meanwhile, the next sign-in or start sets the file aside
// (SqliteManager::openAside). Other failures are logged only.
//
// THREADS: any thread; each operation is one unit on the database queue.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/store/BaseDao.h"

class StudyDao : public BaseDao {
 public:
  static StudyDao& sharedInstance();

  // "scorm_study", and "study_sync": the study record sent last, kept as
  // sent until its answer came.
  // True when the table stands; on a failure `full` says whether the disk
  // was full.
  bool createTable(bool* full = nullptr);

  // The pair's row with every null turned into the empty text; when several
  // rows match, the last one. nullopt without a row (or a database).
  std::optional<nlohmann::json> selectScormWithScoID(const std::string& scoID, const std::string& userCourseID);

  // The sum of "session_time" over the enrolment's rows of the course's
  // lessons (NULL counts 0).
  int32_t selectScormStudySessionTime(int64_t courseID, const std::string& userCourseID);

  // A visit: stores times + 1 and the current local time
  // ("yyyy-MM-dd HH:mm:ss"), inserting the row at the pair's first visit.
  bool updateScormStudyWithTimes(int32_t times, const std::string& scoID, const std::string& userCourseID);

  // After an accepted upload: visits and study seconds of the enrolment back to 0.
  void updateScormStudyLearntimesZeroWithUserCourseID(const std::string& userCourseID);

  // The media duration in seconds, stored as a single-precision number.
  bool updateScormStudyDuration(double duration, const std::string& scoID, const std::string& userCourseID);

  // Stores seconds + 1 as the pair's study seconds.
  bool updateScormStudySessionTime(int32_t seconds, const std::string& scoID, const std::string& userCourseID);

  // The resume position; callers pass whole seconds as text ("%.f").
  bool updateScormStudyLessonLocation(const std::string& location, const std::string& scoID,
                                      const std::string& userCourseID);

  void deleteScormStudyWithUserCourseID(const std::string& userCourseID);

 private:
  // One write of a lesson being studied, told as above when the disk is full.
  bool studied(const SqlStatement& statement);
  std::atomic<bool> toldFull_{false};
};
