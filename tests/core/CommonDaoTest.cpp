// The joined queries: chapter trees with download states, study rows due for
// upload, unfinished downloads, assignment courses and the enrolment
// replacement, read back with the sqlite3 command line where it matters.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/store/CommonDao.h"
#include "platform/base/Log.h"
#include "tests/core/HubTestSupport.h"

namespace {

using hubtest::HubTest;
using json = nlohmann::json;

// Fixture over the hub test setup that gives each test the shared CommonDao and writes the lesson
// and catalogue rows most of these tests start from.
class CommonDaoTest : public HubTest {
 protected:
  CommonDao& dao() { return CommonDao::sharedInstance(); }

  // Course 37 (number "c37"): chapter ch1 with lessons sco1, sco2; chapter
  // ch2 with sco3. A stray lesson row of course 37 stands before any chapter
  // in another course's rows.
  void storeLessons() {
    // Type '1' rows are chapters and type '2' rows are lessons; sco3's filename is null.
    ASSERT_TRUE(exec(
        "insert into scorm (course_id, sco_id, course_sco_id, sco_name, sco_url, type, datetime, filename) values "
        "(37, 'ch1', '37_ch1', '第一章', '', '1', '', ''),"
        "(37, 'sco1', '37_sco1', '第一节', 'sco1/index.htm', '2', '2026-01-01', '1.mp4'),"
        "(37, 'sco2', '37_sco2', '第二节', 'sco2/index.htm', '2', '', '1_H.mp4'),"
        "(37, 'ch2', '37_ch2', '第二章', '', '1', '', ''),"
        "(37, 'sco3', '37_sco3', '第三节', 'sco3/index.htm', '2', '', null),"
        "(38, 'early', '38_early', '孤立', 'x/y', '2', '', ''),"
        "(38, 'chA', '38_chA', '章', '', '1', '', '')"));
    // course_no, courseware_type and definition are the values the download jobs and assignment
    // lists below read back.
    ASSERT_TRUE(exec(
        "insert into course (id, course_no, course_name, courseware_type, definition, create_time, logo) values "
        "(37, 'c37', '依法行政', 1, 1, '2025-10-12', '/logo/37.jpg'),"
        "(38, 'c38', '公文写作', 3, 0, '2025-09-01', '/logo/38.jpg')"));
  }
};

TEST_F(CommonDaoTest, ChapterTreeCarriesEachLessonsDownloadState) {
  storeLessons();
  // 37_sco2 has two download rows and sco3 has none, which gives the doubled case and the empty
  // case below.
  ASSERT_TRUE(exec("insert into download_course (course_sco_id, status, progress, create_time) values "
                   "('37_sco1', 3, 0.25, 't1'), ('37_sco2', 4, 1.0, 't2'), ('37_sco2', 6, 0.5, 't3')"));
  // Lessons are grouped under the chapter row written before them, and each lesson is joined to
  // its download rows.
  auto chapters = dao().selectScormWithCourseID("37");
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0]->title, "第一章");
  ASSERT_EQ(chapters[0]->cellList.size(), 3u) << "a lesson with two download rows is in twice";
  auto& first = *chapters[0]->cellList[0];
  EXPECT_EQ(first.identifierref, "sco1");
  EXPECT_EQ(first.status, 3);
  EXPECT_FLOAT_EQ(first.progress, 0.25f);
  EXPECT_EQ(first.course_scoID, "37_sco1");
  // The file name comes from the lesson's scorm row.
  EXPECT_EQ(first.storedFilename(), "1.mp4");
  ASSERT_EQ(chapters[1]->cellList.size(), 1u);
  auto& third = *chapters[1]->cellList[0];
  EXPECT_EQ(third.status, 0) << "no download row";
  EXPECT_EQ(third.course_scoID, "") << "the key comes from the download row";

  // In course 38 the lesson before chA has no chapter to go under, and chA has no lesson after it.
  auto other = dao().selectScormWithCourseID("38");
  ASSERT_EQ(other.size(), 1u) << "the lesson before any chapter is dropped";
  EXPECT_TRUE(other[0]->cellList.empty());
  // An unknown course gives an empty list, not an error.
  EXPECT_TRUE(dao().selectScormWithCourseID("99").empty());
}

TEST_F(CommonDaoTest, StudyRowsDueForUploadKeepUnsentTimeOfVanishedEnrolments) {
  storeLessons();
  // Six study rows: two with both counters at 0, one for a lesson that is not stored, and two for
  // enrolment 9999, which is never loaded.
  ASSERT_TRUE(exec("insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time, "
                   "lesson_location, last_learn_time, duration) values "
                   "('37_sco1', '5001', 2, 120, 30, '2026-01-05 10:00:00', '600'),"
                   "('37_sco2', '5001', 0, 0, 0, '', null),"
                   "('gone_sco', '5001', 1, null, null, '2026-01-05 11:00:00', null),"
                   "('37_sco1', '9999', 4, 10, 0, '', ''),"
                   "('37_sco3', '9999', 0, 25, 0, '', ''),"
                   "('37_sco3', '9998', 0, 0, 40, '', '')"));
  // Before the first enrolment load nothing unsent is lost: only the row
  // whose counters are both 0 goes.
  EXPECT_EQ(dao().selectScormStudyLearnTimesNotZero().size(), 3u);
  // 37_sco2/5001 and 37_sco3/9998 are gone: both have learn_times and session_time at 0, whatever
  // their lesson_location. 9999/37_sco3 stays although only its session_time is set; the three
  // rows returned are the ones whose learn_times is not 0.
  EXPECT_EQ(cli("select user_course_id, course_sco_id from scorm_study order by id;"),
            "5001|37_sco1\n5001|gone_sco\n9999|37_sco1\n9999|37_sco3\n");

  // Only 5001 is now enrolled, which makes 9999 the vanished enrolment.
  ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id) values (37, '5001')"));
  auto rows = dao().selectScormStudyLearnTimesNotZero();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["sco_id"], "sco1");
  // course_id comes back as a number, joined from the lesson row.
  EXPECT_EQ(rows[0]["course_id"], 37);
  EXPECT_EQ(rows[0]["user_course_id"], "5001");
  EXPECT_EQ(rows[0]["learn_times"], 2);
  EXPECT_EQ(rows[0]["session_time"], 120);
  EXPECT_EQ(rows[0]["last_learn_time"], "2026-01-05 10:00:00");
  EXPECT_EQ(rows[0]["sco_name"], "第一节");
  // A study row whose lesson is not stored still goes out, without lesson data.
  EXPECT_EQ(rows[1]["sco_id"], "");
  // The missing lesson columns and gone_sco's null session_time all come back as empty strings,
  // not null.
  EXPECT_EQ(rows[1]["course_id"], "");
  EXPECT_EQ(rows[1]["course_sco_id"], "");
  EXPECT_EQ(rows[1]["session_time"], "");
  // The vanished enrolment's unsent visits still go out.
  EXPECT_EQ(rows[2]["user_course_id"], "9999");
  EXPECT_EQ(rows[2]["learn_times"], 4);
}

TEST_F(CommonDaoTest, ALessonListedUnderTwoChaptersGivesOneStudyRow) {
  storeLessons();
  // A second scorm row for 37_sco1, so a plain join would return its study row twice.
  ASSERT_TRUE(exec("insert into scorm (course_id, sco_id, course_sco_id, sco_name, sco_url, type) values "
                   "(37, 'sco1', '37_sco1', '第一节', 'sco1/index.htm', '2')"));
  ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id) values (37, '5001')"));
  ASSERT_TRUE(exec("insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time) values "
                   "('37_sco1', '5001', 2, 120), ('37_sco2', '5001', 1, 5)"));
  // Two study rows go in and two come out: sco1's study row appears once although two lesson rows
  // match it.
  auto rows = dao().selectScormStudyLearnTimesNotZero();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["sco_id"], "sco1");
  EXPECT_EQ(rows[1]["sco_id"], "sco2");
}

TEST_F(CommonDaoTest, UnfinishedDownloadsBecomeJobsOnce) {
  storeLessons();
  // 37_sco1 in status 3 and 37_sco2 in status 2 become jobs; 37_sco3 in status 4 is finished,
  // 37_ch1 is a chapter, and 38_early in status 6 is paused.
  ASSERT_TRUE(exec("insert into download_course (course_sco_id, status, progress) values "
                   "('37_sco1', 3, 0.4), ('37_sco2', 2, 0), ('37_sco3', 4, 1), ('37_ch1', 2, 0),"
                   "('38_early', 6, 0.3)"));
  // The jobs land in the hub's download list; calling twice checks that a lesson already there is
  // not added again.
  auto& list = hub().downloadCourseList;
  dao().selectScormAndDownloadCourse();
  dao().selectScormAndDownloadCourse();
  ASSERT_EQ(list.size(), 2u) << "finished, paused and chapter rows make no job; nothing twice";
  const Download& job = *list[0];
  EXPECT_EQ(job.ID, "37_sco1");
  EXPECT_EQ(job.courseNO, "c37");
  EXPECT_EQ(job.courseID, 37);
  EXPECT_EQ(job.ware_type, 1);
  EXPECT_EQ(job.definition, 1);
  EXPECT_EQ(job.status, 3);
  EXPECT_FLOAT_EQ(job.progressdl, 0.4f);
  // The URL joins the base URL, the course number, the sco_id and the stored file name.
  EXPECT_EQ(job.resourceurl, app().baseUrl() + "/course/c37/sco1/1.mp4");
  EXPECT_EQ(list[1]->filename, "1_H.mp4");

  // A course number that is not a safe folder name makes no job.
  list.clear();
  // With '..' in the course number no job is made, and the refusal is logged with the lesson key.
  ASSERT_TRUE(exec("update course set course_no = '../c37' where id = 37"));
  base::log::Capture log;
  dao().selectScormAndDownloadCourse();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(log.contains("download refused for lesson 37_sco1"));
}

TEST_F(CommonDaoTest, AssignmentCoursesInCourseNumberOrder) {
  storeLessons();
  // Three links of assignment 71, two of them for course 37: the list has one entry per course,
  // with c37 before c38.
  ASSERT_TRUE(exec("insert into assign_course (course_id, user_course_id, assign_id, assign_name, assign_type) values "
                   "(37, '', '71', '年度必修', '0'), (38, '', '71', '年度必修', '0'), (37, '5001', '71', '年度必修', '1')"));
  auto courses = dao().selectAssignCourseJoinCourseWithAssignID("71");
  ASSERT_EQ(courses.size(), 2u);
  EXPECT_EQ(courses[0]->courseNO, "c37");
  EXPECT_EQ(courses[0]->courseID, 37);
  // An empty stored enrolment id is read back as -1.
  EXPECT_EQ(courses[0]->user_course_id, "-1");
  EXPECT_EQ(courses[0]->logo, "/logo/37.jpg");
  EXPECT_EQ(courses[1]->courseName, "公文写作");
  EXPECT_TRUE(dao().selectAssignCourseJoinCourseWithAssignID("72").empty());
}

TEST_F(CommonDaoTest, EnrolmentsAreReplacedWithTheirLinks) {
  ASSERT_TRUE(exec("insert into assign_course (course_id, user_course_id, assign_id, assign_name, assign_type) values "
                   "(37, '', '71', '年度必修', '0'), (38, 'old', '70', '旧', '1')"));
  // An old enrolment with its class row, plus a kind-1 link, all of which are to be replaced.
  ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id) values (1, 'old')"));
  ASSERT_TRUE(exec("insert into class_course (user_course_id, class_id, class_name) values (1, 2, 'old')"));
  // assign_id and classID are set, to 71 and 801, only when the matching name is not empty.
  auto course = [](int id, const char* enrolment, const char* assign, const char* clazz, float progress) {
    auto c = std::make_shared<Course>();
    c->courseID = id;
    c->user_course_id = enrolment;
    c->assign_id = assign[0] ? "71" : "";
    c->assign_name = assign;
    c->classID = clazz[0] ? "801" : "";
    c->class_name = clazz;
    c->progress = progress;
    c->status = 1;
    c->completeYear = "2025";
    c->electiveTime = "2025-09-03 09:12:00";
    return c;
  };
  // Course 37 has an assignment and a class, 38 has a class only, and 39 has neither.
  dao().insertUserCourseJoinAssignAndClass({course(37, "5001", "年度必修", "培训班", 0.12345f),
                                            course(38, "5002", "", "培训班", 0.5f), course(39, "5003", "", "", 1.0f)});
  // user_course_type is 0 for the assigned course, 3 for the class-only course and 1 for the
  // other; 0.12345 is stored as 0.123.
  EXPECT_EQ(cli("select course_id, user_course_id, status, progress, complete_year, user_course_type "
                "from user_course order by id;"),
            "37|5001|1|0.123|2025|0\n38|5002|1|0.5|2025|3\n39|5003|1|1.0|2025|1\n");
  EXPECT_EQ(cli("select user_course_id, class_id, class_name from class_course;"), "5002|801|培训班\n")
      << "a course with both an assignment and a class is an assigned one";
  EXPECT_EQ(cli("select course_id, user_course_id, assign_id, assign_type from assign_course order by id;"),
            "37||71|0\n37|5001|71|1\n") << "kind-0 links survive, kind-1 links are replaced";

  // A failing statement leaves all three tables as they were.
  ASSERT_TRUE(exec("drop table class_course"));
  dao().insertUserCourseJoinAssignAndClass({course(40, "6000", "", "班", 0)});
  // The earlier enrolments and their links are both still there.
  EXPECT_EQ(cli("select count(*) from user_course;"), "3\n");
  EXPECT_EQ(cli("select count(*) from assign_course;"), "2\n");
}

// A reload of all the enrolments writes them and their courses' catalogue
// rows in one transaction: a failure leaves the enrolments as they were.
TEST_F(CommonDaoTest, AllEnrolmentsAndTheirCatalogueRowsAreStoredTogether) {
  // Only the course name and the enrolment ids are set; the catalogue name is 课程 followed by the
  // id.
  auto course = [](int id, const char* enrolment, const char* clazz) {
    auto c = std::make_shared<Course>();
    c->courseID = id;
    c->courseName = "课程" + std::to_string(id);
    c->user_course_id = enrolment;
    c->class_name = clazz;
    return c;
  };
  ASSERT_TRUE(exec("insert into course (id, course_name) values (37, '旧名')"));
  ASSERT_TRUE(dao().storeAllEnrolments({course(37, "5001", ""), course(38, "5002", "")}));
  EXPECT_EQ(cli("select course_id, user_course_id from user_course order by id;"), "37|5001\n38|5002\n");
  EXPECT_EQ(cli("select id, course_name from course order by id;"), "37|课程37\n38|课程38\n")
      << "each course's row replaced by id";

  // The catalogue rows, written last, cannot be: the enrolments go back too.
  ASSERT_TRUE(exec("drop table course"));
  // The call returns false, and 6000 is not added.
  EXPECT_FALSE(dao().storeAllEnrolments({course(39, "6000", "")}));
  EXPECT_EQ(cli("select course_id, user_course_id from user_course order by id;"), "37|5001\n38|5002\n");
}

TEST_F(CommonDaoTest, EnrolmentsOfOneCourseOnePerLink) {
  storeLessons();
  // Course 37 has two enrolments: 5001 has two assignment links and 5002 has none.
  ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id, status, progress, user_course_type) values "
                   "(37, '5002', 0, 0.2, '1'), (37, '5001', 0, 0.4, '0'), (38, '5003', 0, 0, '1')"));
  ASSERT_TRUE(exec("insert into assign_course (course_id, user_course_id, assign_id, assign_name, assign_type) values "
                   "(37, '5001', '71', '年度必修', '0'), (37, '5001', '72', '补充必修', '1')"));
  auto courses = dao().selectUserCourseJoinAssignAndClassWithCourseID("37");
  // One entry per link: 5001 appears once for each of its two links, 5002 appears once with no
  // link, and course 38's enrolment does not appear at all.
  ASSERT_EQ(courses.size(), 3u);
  // 5001's entries come before 5002's although 5002 was stored first.
  EXPECT_EQ(courses[0]->user_course_id, "5001");
  EXPECT_EQ(courses[1]->user_course_id, "5001");
  EXPECT_EQ(courses[0]->courseID, 37);
  EXPECT_EQ(courses[0]->courseName, "依法行政");
  EXPECT_NE(courses[0]->assign_name, courses[1]->assign_name);
  EXPECT_EQ(courses[2]->user_course_id, "5002");
  EXPECT_EQ(courses[2]->assign_name, "");
}

// Every enrolment the server sent without its id reads "-1": each still
// comes with its own course's links only, never another course's.
TEST_F(CommonDaoTest, EnrolmentsWithoutAnIdComeWithTheirOwnCoursesLinksOnly) {
  storeLessons();
  auto course = [](int id, const char* assign, const char* clazz) {
    auto c = std::make_shared<Course>();
    c->courseID = id;
    c->user_course_id = "-1";
    c->assign_id = assign[0] ? "71" : "";
    c->assign_name = assign;
    c->classID = clazz[0] ? "801" : "";
    c->class_name = clazz;
    return c;
  };
  // All three enrolments have the id -1, so only the course id can tell whose links are whose.
  dao().insertUserCourseJoinAssignAndClass(
      {course(37, "年度必修", ""), course(38, "", "培训班"), course(39, "", "")});
  struct Case {
    const char* course;
    const char* assign;
    const char* clazz;
  };
  for (const Case& c : {Case{"37", "年度必修", ""}, Case{"38", "", "培训班"}, Case{"39", "", ""}}) {
    SCOPED_TRACE(c.course);
    auto courses = dao().selectUserCourseJoinAssignAndClassWithCourseID(c.course);
    // Each course gets exactly one entry, carrying its own assignment and class names.
    ASSERT_EQ(courses.size(), 1u);
    EXPECT_EQ(courses[0]->user_course_id, "-1");
    EXPECT_EQ(courses[0]->assign_name, c.assign);
    EXPECT_EQ(courses[0]->class_name, c.clazz);
    EXPECT_EQ(courses[0]->classID, c.clazz[0] ? "801" : "");
  }
}

TEST_F(CommonDaoTest, WithoutADatabaseEverythingIsEmpty) {
  // With no database queue, every query below returns empty and the download list stays empty.
  SqliteManager::sharedManager().setQueue(nullptr);
  EXPECT_TRUE(dao().selectScormWithCourseID("37").empty());
  EXPECT_TRUE(dao().selectScormStudyLearnTimesNotZero().empty());
  dao().selectScormAndDownloadCourse();
  EXPECT_TRUE(hub().downloadCourseList.empty());
  EXPECT_TRUE(dao().selectUserCourseJoinAssignAndClassWithCourseID("37").empty());
}

}  // namespace
