// The lesson list of table "scorm": a course's chapters and lessons replaced
// whole, in table order, and a lesson's chosen media file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/ImsmanifestXML.h"
#include "core/store/ScormDao.h"
#include "tests/core/DbTestSupport.h"

namespace {

using dbtest::DbTest;
using Entries = std::vector<std::shared_ptr<ImsmanifestXML>>;

// Builds a chapter whose reference and resource come from its id: "ch1" gives "ch1_ref" and
// "ch1/index.html". The expected rows show the chapter's sco_id is taken from ID, not from
// identifierref.
std::shared_ptr<ImsmanifestXML> chapter(const std::string& id, const std::string& title, Entries lessons = {}) {
  auto c = std::make_shared<ImsmanifestXML>();
  c->ID = id;
  c->identifierref = id + "_ref";
  c->title = title;
  c->resource = id + "/index.html";
  c->cellList = std::move(lessons);
  return c;
}

// A lesson has no ID. Its sco_id comes from the reference, and its file name is left unset so the
// store's default, "1.mp4", applies.
std::shared_ptr<ImsmanifestXML> lesson(const std::string& ref, const std::string& title) {
  auto l = std::make_shared<ImsmanifestXML>();
  l->identifierref = ref;
  l->title = title;
  l->resource = ref + "/1.mp4";
  return l;
}

// quote() tells NULL from an empty string: chapters store '' while an unset lesson date stays
// NULL. Ordering by id gives the insertion order.
const char* kRows =
    "select course_id, sco_id, course_sco_id, sco_name, sco_url, type, quote(datetime), filename "
    "from scorm order by id;";

class ScormDaoTest : public DbTest {
 protected:
  ScormDao& dao() { return ScormDao::sharedInstance(); }
};

TEST_F(ScormDaoTest, StoresEachChapterFollowedByItsLessons) {
  auto withName = lesson("sco_0002", "第二讲");
  withName->setFilename("1_H.mp4");
  auto dated = lesson("sco_0003", "O'Neil's talk");
  dated->datetime = "2024-05-01";
  auto fresh = lesson("sco_0001", "第一讲");
  // ch2 has no lessons but still gets its own row, and ch3's lesson comes straight after ch3.
  Entries chapters = {chapter("ch1", "第一章", {fresh, withName}), chapter("ch2", "Empty chapter"),
                      chapter("ch3", "Third", {dated})};

  dao().insertScorm(chapters, "37");

  // course_sco_id joins the course and the lesson reference with "_": "37" and "sco_0001" give
  // "37_sco_0001". Chapters leave it empty.
  EXPECT_EQ(cli(kRows),
            "37|ch1||第一章|ch1/index.html|1|''|\n"
            "37|sco_0001|37_sco_0001|第一讲|sco_0001/1.mp4|2|NULL|1.mp4\n"
            "37|sco_0002|37_sco_0002|第二讲|sco_0002/1.mp4|2|NULL|1_H.mp4\n"
            "37|ch2||Empty chapter|ch2/index.html|1|''|\n"
            "37|ch3||Third|ch3/index.html|1|''|\n"
            "37|sco_0003|37_sco_0003|O'Neil's talk|sco_0003/1.mp4|2|'2024-05-01'|1.mp4\n");
  // The course id passed as "37" is stored as an integer, while type is stored as text.
  EXPECT_EQ(cli("select typeof(course_id), typeof(type) from scorm limit 1;"), "integer|text\n");
  // Reading the unset file name stored the default in the entry.
  EXPECT_EQ(fresh->storedFilename(), "1.mp4");
}

TEST_F(ScormDaoTest, StoringAManifestAgainReplacesOnlyThatCourse) {
  dao().insertScorm({chapter("a", "A", {lesson("s1", "one"), lesson("s2", "two")})}, "37");
  dao().insertScorm({chapter("x", "X", {lesson("s9", "nine")})}, "38");
  // Storing course 37 again drops its four rows and appends two new ones after course 38's, which
  // stay as they were.
  dao().insertScorm({chapter("b", "B", {lesson("s3", "three")})}, "37");

  EXPECT_EQ(cli("select course_id, sco_id from scorm order by id;"), "38|x\n38|s9\n37|b\n37|s3\n");
}

TEST_F(ScormDaoTest, AFailingInsertLeavesTheCoursesRowsAsTheyWere) {
  dao().insertScorm({chapter("a", "A", {lesson("s1", "one")})}, "37");
  // The trigger aborts the insert of the second lesson in the next list.
  cli("create trigger refuse before insert on scorm when new.sco_id = 'bad' "
      "begin select raise(abort, 'refused'); end;");

  dao().insertScorm({chapter("b", "B", {lesson("s2", "two"), lesson("bad", "bad"), lesson("s3", "three")})}, "37");

  // Neither b nor s2 remains, so removing the old rows and inserting the new ones are undone
  // together.
  EXPECT_EQ(cli("select sco_id from scorm order by id;"), "a\ns1\n");
}

TEST_F(ScormDaoTest, TheChosenFileIsRecordedOnTheLessonOnly) {
  dao().insertScorm({chapter("a", "A", {lesson("s1", "one"), lesson("s2", "two")})}, "37");
  // This course 38 lesson has the same sco_id, s1, so the check shows the update matches on
  // course_sco_id alone.
  cli("insert into scorm (course_id, sco_id, course_sco_id, type, filename) values (38, 's1', '38_s1', '2', '1.mp4');");

  dao().updateScormWithScoID("37_s1", "1_L.mp4");

  EXPECT_EQ(cli("select course_sco_id, filename from scorm where type = '2' order by id;"),
            "37_s1|1_L.mp4\n37_s2|1.mp4\n38_s1|1.mp4\n");
}

}  // namespace
