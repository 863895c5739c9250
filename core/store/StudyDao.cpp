/*
 * Keeps the per-lesson study counters and the sync table in the user's database through BaseDao's
 * update and query, which run each statement on the database queue. Reads collect rows through
 * callbacks into locals. The writes made during a lesson go through studied, which turns a failed
 * write into one disk-full notice shared by all of them through the atomic toldFull_ flag; the
 * next write that succeeds clears the flag. The visit writer first counts the pair's rows to
 * choose between update and insert.
 */
#include "core/store/StudyDao.h"

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

StudyDao& StudyDao::sharedInstance() { return base::AppContext::current().single<StudyDao>(); }

bool StudyDao::createTable(bool* full) {
  // Both tables report into the same `full`; when scorm_study fails, study_sync is not attempted,
  // so `full` then speaks for the first table only.
  const bool study = update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS scorm_study (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_sco_id VARCHAR, "
      "user_course_id VARCHAR, learn_times INTEGER, session_time INTEGER, lesson_location INTEGER, "
      "last_learn_time VARCHAR, duration VARCHAR);"), full);
  if (!study) return false;
  // The study record sent last, as sent, until the server has answered it
  // (see DataManager::buildJsonFile): one row, replaced by the next record.
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS study_sync (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, datetime VARCHAR, "
      "record VARCHAR, carried VARCHAR, answered INTEGER);"), full);
}

std::optional<nlohmann::json> StudyDao::selectScormWithScoID(const std::string& scoID,
                                                             const std::string& userCourseID) {
  std::optional<nlohmann::json> last;
  // Each matching row overwrites `last`, so with several rows the one the query yields last is
  // kept.
  query(SqlStatement("select * from scorm_study where course_sco_id = ? and user_course_id = ?", {scoID, userCourseID}),
        [&](const nlohmann::json& row) { last = row; });
  // Nulls are turned into empty text once, on the kept row only.
  if (last) *last = base::nonull(*last);
  return last;
}

int32_t StudyDao::selectScormStudySessionTime(int64_t courseID, const std::string& userCourseID) {
  // The sum is kept in 64 bits while adding and narrowed to 32 bits only on return.
  int64_t total = 0;
  // By the course as well: the study of every enrolment without an id, and
  // of every course studied without an enrolment, is kept under "-1".
  SqlStatement s = courseLessons(courseID, "select ifnull(session_time, '0') from scorm_study where");
  // The enrolment clause goes after the course condition, so its value is appended after the
  // values courseLessons bound, keeping placeholders and values in the same order.
  s.sql += " and user_course_id = ?";
  s.values.emplace_back(userCourseID);
  query(s, [&](const nlohmann::json& row) {
          // Only the first column, the single selected value, is added; an empty row adds nothing.
          if (!row.empty()) total += base::intValue(row.begin().value());
        });
  return static_cast<int32_t>(total);
}

bool StudyDao::studied(const SqlStatement& statement) {
  bool full = false;
  // A success clears the flag, so the next disk-full failure is told again.
  if (update(statement, &full)) {
    toldFull_ = false;
    return true;
  }
  // exchange lets only the caller that finds the flag clear tell it; e.g. a position written every
  // second on a full disk logs and shows the notice at the first failure, then stays silent until
  // some write succeeds.
  if (full && !toldFull_.exchange(true)) {
    base::log::line("study: the lesson's study and position cannot be saved: the disk is full");
    ShowManager::sharedManager().showInfo(DataManager::kNoSpaceText);
  }
  // A file that no longer reads or takes no write is told by the database
  // itself, at its first such failure (SqliteManager): nothing is rebuilt
  // under a running lesson; the next sign-in or start sets the file aside.
  return false;
}

bool StudyDao::updateScormStudyWithTimes(int32_t times, const std::string& scoID, const std::string& userCourseID) {
  // Counting first decides between update and insert; both statements take the same four values in
  // the same order: visits, time, lesson key, enrolment.
  int64_t count = 0;
  query(SqlStatement("select count(*) from scorm_study where course_sco_id = ? and user_course_id = ?",
                     {scoID, userCourseID}),
        [&](const nlohmann::json& row) {
          if (!row.empty()) count = base::intValue(row.begin().value());
        });
  const std::string now = base::dates::format(base::dates::now(), "yyyy-MM-dd HH:mm:ss");
  // times is widened before adding one, so 2147483647 becomes 2147483648 instead of wrapping; e.g.
  // times 3 stores learn_times 4.
  const std::vector<SqlValue> values{static_cast<int64_t>(times) + 1, now, scoID, userCourseID};
  if (count != 0) {
    return studied(SqlStatement(
        "update scorm_study set learn_times = ?, last_learn_time = ? where course_sco_id = ? and user_course_id = ?",
        values));
  }
  return studied(SqlStatement(
      "insert into scorm_study (learn_times, last_learn_time, course_sco_id, user_course_id) VALUES (?, ?, ?, ?)",
      values));
}

void StudyDao::updateScormStudyLearntimesZeroWithUserCourseID(const std::string& userCourseID) {
  // Not routed through studied: a failure here is neither returned nor told.
  update(SqlStatement("update scorm_study set learn_times = 0, session_time = 0 where user_course_id = ?",
                      {userCourseID}));
}

bool StudyDao::updateScormStudyDuration(double duration, const std::string& scoID, const std::string& userCourseID) {
  // The double is narrowed to float before binding, so e.g. 123.456789 keeps only about seven
  // significant digits.
  return studied(SqlStatement("update scorm_study set duration = ? where course_sco_id = ? and user_course_id = ?",
                      {static_cast<float>(duration), scoID, userCourseID}));
}

bool StudyDao::updateScormStudySessionTime(int32_t seconds, const std::string& scoID,
                                           const std::string& userCourseID) {
  // Widened to 64 bits before the + 1, as for visits; e.g. 59 seconds stores 60.
  return studied(SqlStatement("update scorm_study set session_time = ? where course_sco_id = ? and user_course_id = ?",
                      {static_cast<int64_t>(seconds) + 1, scoID, userCourseID}));
}

bool StudyDao::updateScormStudyLessonLocation(const std::string& location, const std::string& scoID,
                                              const std::string& userCourseID) {
  // The text is bound as given; the column's INTEGER affinity makes SQLite store numeric text such
  // as "42" as an integer.
  return studied(SqlStatement("update scorm_study set lesson_location = ? where course_sco_id = ? and user_course_id = ?",
                      {location, scoID, userCourseID}));
}

void StudyDao::deleteScormStudyWithUserCourseID(const std::string& userCourseID) {
  // Removes every row of the enrolment, whatever the lesson; like the reset above, its outcome is
  // not returned.
  update(SqlStatement("delete from scorm_study where user_course_id = ?", {userCourseID}));
}
