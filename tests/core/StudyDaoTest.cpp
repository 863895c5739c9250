// The study counters of "scorm_study": visits, study seconds, position,
// duration, the reset after an upload, and the enrolment's total.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/store/StudyDao.h"
#include "platform/base/Dates.h"
#include "platform/base/Value.h"
#include "tests/core/DbTestSupport.h"

namespace {

using dbtest::DbTest;

// The fixture reaches the DAO through its shared instance and checks rows with cli, whose answer
// has one line per row with the columns joined by '|'.
class StudyDaoTest : public DbTest {
 protected:
  StudyDao& dao() { return StudyDao::sharedInstance(); }
  // What a caller does on a visit: read the counter, pass it on.
  void visit(const std::string& key, const std::string& enrolment) {
    // This reads the current counter and passes it to the write, or passes 0 when no row exists
    // yet; two visits of 37_sco1 under 100 therefore end at learn_times 2.
    auto row = dao().selectScormWithScoID(key, enrolment);
    dao().updateScormStudyWithTimes(row ? static_cast<int32_t>(base::intValue((*row)["learn_times"])) : 0, key,
                                    enrolment);
  }
};

TEST_F(StudyDaoTest, VisitsCountUpInOneRowPerLessonAndEnrolment) {
  // No row has been written yet, so the lookup answers empty.
  EXPECT_FALSE(dao().selectScormWithScoID("37_sco1", "100"));
  visit("37_sco1", "100");
  visit("37_sco1", "100");
  visit("37_sco1", "200");  // the same lesson under a class enrolment

  // The same lesson under two enrolments gets two rows, and each row's count rises only with
  // visits under that enrolment.
  EXPECT_EQ(cli("select course_sco_id, user_course_id, learn_times from scorm_study order by id;"),
            "37_sco1|100|2\n37_sco1|200|1\n");
  auto row = dao().selectScormWithScoID("37_sco1", "100");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["last_learn_time"], base::dates::format(base::dates::now(), "yyyy-MM-dd HH:mm:ss"));
  // Columns never written come back as empty texts, not nulls.
  EXPECT_EQ((*row)["session_time"], "");
  EXPECT_EQ((*row)["duration"], "");
}

TEST_F(StudyDaoTest, WritersUpdateOnlyAnExistingRow) {
  // With no row for the key and enrolment, each of these three writers inserts nothing, as the
  // zero count below shows.
  dao().updateScormStudySessionTime(59, "37_sco1", "100");
  dao().updateScormStudyLessonLocation("120", "37_sco1", "100");
  dao().updateScormStudyDuration(600.5, "37_sco1", "100");
  EXPECT_EQ(cli("select count(*) from scorm_study;"), "0\n");

  visit("37_sco1", "100");
  dao().updateScormStudySessionTime(59, "37_sco1", "100");
  dao().updateScormStudyLessonLocation("120", "37_sco1", "100");
  dao().updateScormStudyDuration(600.5, "37_sco1", "100");
  // The session time passed as 59 reads back as 60, the location "120" is stored as an integer,
  // and the duration 600.5 is stored as text.
  EXPECT_EQ(cli("select session_time, lesson_location, typeof(lesson_location), duration, typeof(duration) "
                "from scorm_study;"),
            "60|120|integer|600.5|text\n");
}

TEST_F(StudyDaoTest, TheResetAfterAnUploadKeepsPositionTimeAndDuration) {
  visit("37_sco1", "100");
  visit("37_sco2", "100");
  visit("37_sco1", "200");
  dao().updateScormStudySessionTime(9, "37_sco1", "100");
  dao().updateScormStudyLessonLocation("42", "37_sco1", "100");
  dao().updateScormStudyDuration(300, "37_sco1", "100");
  const std::string before = cli("select last_learn_time from scorm_study where id = 1;");

  // The reset zeroes learn_times and session_time on every row of enrolment 100 (both lessons) and
  // leaves enrolment 200 at 1; position and duration stay, a stored 300 reads back as 300.0, and
  // last_learn_time is not touched.
  dao().updateScormStudyLearntimesZeroWithUserCourseID("100");

  EXPECT_EQ(cli("select learn_times, session_time, lesson_location, duration from scorm_study order by id;"),
            "0|0|42|300.0\n0|0||\n1|||\n");
  EXPECT_EQ(cli("select last_learn_time from scorm_study where id = 1;"), before);
}

// Only the course's own lessons count: the rows of every enrolment without
// an id (and of courses studied unenrolled) share "-1".
TEST_F(StudyDaoTest, SessionTimeTotalsTheEnrolmentsRowsOfItsCourseCountingNullAsZero) {
  // With no rows, the total is 0 rather than an error.
  EXPECT_EQ(dao().selectScormStudySessionTime(1, "100"), 0);
  cli("insert into scorm_study (course_sco_id, user_course_id, session_time) values "
      "('1_a', '100', 30), ('1_b', '100', NULL), ('1_c', '100', 45), ('1_d', '999', 1000), ('12_a', '100', 7), "
      "('1_a', '-1', 20), ('2_a', '-1', 600);");
  // Rows 30 + NULL + 45 give 75; 1_d belongs to enrolment 999 and 12_a to course 12, so neither
  // counts even though 12_a starts with "1".
  EXPECT_EQ(dao().selectScormStudySessionTime(1, "100"), 75);
  EXPECT_EQ(dao().selectScormStudySessionTime(1, "-1"), 20);
  EXPECT_EQ(dao().selectScormStudySessionTime(2, "-1"), 600);
  EXPECT_EQ(dao().selectScormStudySessionTime(3, "-1"), 0);
}

TEST_F(StudyDaoTest, TheLastOfSeveralMatchingRowsIsAnsweredAndDeleteTakesTheEnrolment) {
  cli("insert into scorm_study (course_sco_id, user_course_id, learn_times) values "
      "('1_a', '100', 1), ('1_a', '100', 5), ('1_a', '200', 7);");
  // Two rows match 1_a under 100; the later one, with learn_times 5, is the one returned.
  auto row = dao().selectScormWithScoID("1_a", "100");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["learn_times"], 5);

  // Every row of enrolment 100 is deleted, and the row of 200 remains.
  dao().deleteScormStudyWithUserCourseID("100");
  EXPECT_EQ(cli("select user_course_id from scorm_study;"), "200\n");
}

TEST_F(StudyDaoTest, KeysWithQuotesAreBoundNotPasted) {
  // Quotes in both keys are stored as written, so the second visit finds the first row and counts
  // it up to 2.
  visit("37_it's", "1' or '1'='1");
  visit("37_it's", "1' or '1'='1");
  EXPECT_EQ(cli("select course_sco_id, user_course_id, learn_times from scorm_study;"), "37_it's|1' or '1'='1|2\n");
  // The enrolment "1" matches no row, which shows the quoted text was never read as SQL.
  EXPECT_FALSE(dao().selectScormWithScoID("37_it's", "1"));
}

}  // namespace
