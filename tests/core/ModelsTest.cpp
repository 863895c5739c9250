// Models built from server dictionaries and database rows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/model/Comment.h"
#include "core/model/Course.h"
#include "core/model/CourseCategory.h"
#include "core/model/Discuss.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/Login.h"
#include "core/model/ModelValue.h"
#include "core/model/Notice.h"
#include "core/model/Photo.h"
#include "core/model/Teacher.h"
#include "core/model/Thread.h"
#include "core/model/UrgentNoticeEntity.h"
#include "core/model/UserClazz.h"
#include "core/store/SqliteManager.h"
#include "core/store/UrgentNoticeDao.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "tests/support/TestApp.h"

using nlohmann::json;

namespace {

// ---- Course ----------------------------------------------------------------

struct ParseTypeCase {
  // The parse type handed to Course::initWithDictionary; it decides which dictionary keys feed
  // courseID and user_course_id.
  int type;
  int32_t courseID;
  std::string userCourseID;
};

class CourseParseTypeTest : public ::testing::TestWithParam<ParseTypeCase> {};

// One dictionary carries every identifier key, so each parse type shows which
// keys it reads.
TEST_P(CourseParseTypeTest, ReadsIdentifiersFromTheKeysOfItsType) {
  // Each key holds a different number (11, 22, "33"), so the expected pair shows where each field
  // came from. For example, type 1 expects 22 and "11": courseID from "course_id", the enrolment
  // id from "id". Type 3 expects 11 and "33": "id" and "user_course_id". Type 7 reads none, giving
  // 0 and "-1".
  const json dict = {{"id", 11}, {"course_id", 22}, {"user_course_id", "33"}};
  auto c = Course::initWithDictionary(dict, GetParam().type);
  EXPECT_EQ(c->courseID, GetParam().courseID);
  EXPECT_EQ(c->user_course_id, GetParam().userCourseID);
}

// The name generator turns each case into "type0", "type1" and so on, so a failure report names
// the parse type; the six types listed are distinct, which keeps the names unique.
INSTANTIATE_TEST_SUITE_P(Types, CourseParseTypeTest,
                         ::testing::Values(ParseTypeCase{0, 11, "-1"}, ParseTypeCase{1, 22, "11"},
                                           ParseTypeCase{2, 22, "11"}, ParseTypeCase{3, 11, "33"},
                                           ParseTypeCase{4, 22, "33"}, ParseTypeCase{7, 0, "-1"}),
                         [](const ::testing::TestParamInfo<ParseTypeCase>& info) {
                           return "type" + std::to_string(info.param.type);
                         });

// One server course with every key the model reads, plus a row-only "logo", so each field is
// checked against a value it could only have taken from its own key.
TEST(CourseTest, FillsEveryFieldFromAServerCourse) {
  const json dict = json::parse(R"({
    "id": 37, "course_no": "C2024001", "category": 7, "course_name": "公文写作",
    "course_introduction": "intro", "logo1": "/upload/logo.png", "create_time": "2024-03-01",
    "lecturer": "张三", "lecturer_avatar": "/a.png", "lecturer_introduction": "教授",
    "course_type": "2", "courseware_type": 6, "elective_count": 120, "comment_score": 4,
    "comment_count": 9, "period": 45, "credit": 1, "is_test": 1, "definition": 1, "deleted": 0,
    "status": 1, "sn": 3, "progress": "0.75", "complete_year": "2024", "elective_time": "2024-03-02",
    "assign_id": "A1", "assign_name": "年度必修", "class_id": 5, "class_name": "一班",
    "user_course_type": "3", "logo": "/row/logo.png"})");
  // Type 0 reads the course from "id" and no enrolment, hence "-1" below even though nothing in
  // the dictionary says so.
  auto c = Course::initWithDictionary(dict, 0);
  EXPECT_EQ(c->courseID, 37);
  EXPECT_EQ(c->user_course_id, "-1");
  EXPECT_EQ(c->courseNO, "C2024001");
  EXPECT_TRUE(c->categoryID.isNumber());  // kept as the number it was
  EXPECT_EQ(c->categoryID.toJson(), json(7));
  // Besides the kept number, category also carries the same value as text, "7".
  EXPECT_EQ(c->category, "7");
  EXPECT_EQ(c->courseName, "公文写作");
  EXPECT_EQ(c->logo, "/upload/logo.png");  // "logo1", not the row's "logo"
  EXPECT_EQ(c->avatar, "/a.png");
  // "course_type" arrives as the text "2" and is read as the integer 2; "progress" "0.75" and
  // "class_id" 5 below cross the other way (text to float, number to text "5").
  EXPECT_EQ(c->courseType, 2);
  EXPECT_EQ(c->coursewareType, 1);  // 6 reads as 1
  EXPECT_EQ(c->elective, 120);
  EXPECT_EQ(c->score, 4);
  EXPECT_EQ(c->commentCount, 9);
  EXPECT_EQ(c->period, 45);
  EXPECT_EQ(c->isTest, 1);
  EXPECT_EQ(c->definition, 1);
  EXPECT_EQ(c->status, 1);
  EXPECT_EQ(c->sn, 3);
  EXPECT_FLOAT_EQ(c->progress, 0.75f);
  EXPECT_EQ(c->completeYear, "2024");
  EXPECT_EQ(c->assign_name, "年度必修");
  EXPECT_EQ(c->classID, "5");
  EXPECT_EQ(c->user_course_type, 3);
  // Neither field has a key in the dictionary; both keep their defaults.
  EXPECT_TRUE(c->imsList.empty());
  EXPECT_FALSE(c->isCheck);
}

TEST(CourseTest, EdgeCasesOfIdentifiersAndTypes) {
  // No "id" at all: course 0, not enrolled.
  auto bare = Course::initWithDictionary(json::object(), 0);
  EXPECT_EQ(bare->courseID, 0);
  EXPECT_EQ(bare->user_course_id, "-1");
  EXPECT_TRUE(bare->categoryID.isText());  // the empty text of a missing key
  EXPECT_EQ(bare->category, "");

  // A row whose null enrolment id was cleaned to "".
  auto row = Course::initWithDictionary(base::nonull(json{{"id", 4}, {"user_course_id", nullptr}}), 3);
  EXPECT_EQ(row->user_course_id, "-1");

  // An uncleaned null never turns into the text "<null>".
  auto raw = Course::initWithDictionary(json{{"course_id", 4}, {"id", nullptr}}, 1);
  EXPECT_EQ(raw->user_course_id, "-1");

  EXPECT_EQ(Course::initWithDictionary(json{{"course_id", 1}, {"id", 12}}, 1)->user_course_id, "12");
  // Only 6 is rewritten: 5 stays 5, while the full course above read 6 as 1.
  EXPECT_EQ(Course::initWithDictionary(json{{"courseware_type", 5}}, 0)->coursewareType, 5);
  // A text category stays text in categoryID rather than becoming a number.
  EXPECT_EQ(Course::initWithDictionary(json{{"category", "法律"}}, 0)->categoryID, ModelValue::text("法律"));
}

// ---- ImsmanifestXML ------------------------------------------------------------

TEST(ImsmanifestXMLTest, FilenameDefaultsToMp4AndIsKept) {
  ImsmanifestXML e;
  // Reading filename() writes the "1.mp4" default into the stored name, as the next two checks
  // show: stored "" before, "1.mp4" after.
  EXPECT_EQ(e.storedFilename(), "");
  EXPECT_EQ(e.filename(), "1.mp4");
  EXPECT_EQ(e.storedFilename(), "1.mp4");
  e.setFilename("1_H.mp4");
  EXPECT_EQ(e.filename(), "1_H.mp4");
}

TEST(ImsmanifestXMLTest, BuildsFromAJoinedRow) {
  // nonull turns the null "filename" into "", so storedFilename stays empty and filename() would
  // still fall back to the default.
  const json row = base::nonull(json::parse(R"({
    "course_sco_id": "37_sco_0001", "sco_id": "sco_0001", "sco_name": "1.1", "sco_url": "sco_0001/index.html",
    "status": "", "progress": 0.5, "filename": null, "course_no": "C1", "type": "2",
    "learn_times": 3, "session_time": 120, "lesson_location": 61, "last_learn_time": "2024-01-01 10:00:00",
    "datetime": "d", "id": 99})"));
  auto e = ImsmanifestXML::initWithDictionary(row);
  EXPECT_EQ(e->course_scoID, "37_sco_0001");
  EXPECT_EQ(e->identifierref, "sco_0001");
  EXPECT_EQ(e->title, "1.1");
  EXPECT_EQ(e->resource, "sco_0001/index.html");
  EXPECT_EQ(e->status, 0);  // empty text
  EXPECT_FLOAT_EQ(e->progress, 0.5f);
  EXPECT_EQ(e->storedFilename(), "");
  EXPECT_EQ(e->course_no, "C1");
  EXPECT_EQ(e->type, "2");
  EXPECT_EQ(e->learn_times, 3);
  EXPECT_EQ(e->session_time, 120);
  EXPECT_EQ(e->lesson_location, 61);
  EXPECT_EQ(e->last_learnTime, "2024-01-01 10:00:00");
  EXPECT_EQ(e->datetime, "d");
  EXPECT_EQ(e->ID, "");  // never read from rows
  EXPECT_TRUE(e->cellList.empty());
  // Here lessonFolder gives "sco_0001", which matches the identifierref and also the first part of
  // the resource path.
  EXPECT_EQ(e->lessonFolder(), "sco_0001");
}

TEST(ImsmanifestXMLTest, LessonKeyJoinsCourseAndIdentifierref) {
  // The course part may be a number or its text; either way the key is course, underscore,
  // identifierref.
  EXPECT_EQ(ImsmanifestXML::lessonKey(37, "sco_0001"), "37_sco_0001");
  EXPECT_EQ(ImsmanifestXML::lessonKey("37", "sco_0001"), "37_sco_0001");
}

// ---- Login ----------------------------------------------------------------------

TEST(LoginTest, IdsBecomeTextAndMissingKeysEmptyText) {
  // Numeric "id" and "uuid" become text ("1234", "77"), while status and realname keep their kind
  // inside ModelValue.
  auto l = Login::initWithDictionary(json{{"id", 1234}, {"uuid", 77}, {"status", 1}, {"realname", "李四"}});
  EXPECT_EQ(l->ID, "1234");
  EXPECT_EQ(l->uuid, "77");
  EXPECT_EQ(l->status.intValue(), 1);
  EXPECT_EQ(l->realName.textValue(), "李四");
  EXPECT_EQ(l->iconUrl, ModelValue::text(""));  // missing key: empty text, not absent

  auto none = Login::initWithDictionary(json::object());
  EXPECT_EQ(none->ID, "");
  EXPECT_EQ(Login::initWithDictionary(json{{"id", nullptr}})->ID, "");  // never "<null>"
}

TEST(LoginTest, StoredDictionaryRoundTripsAndIgnoresExtraKeys) {
  // "mobile" and "dept" are keys the model does not keep, so toDictionary must leave them out.
  const json server = {{"id", 1234},        {"uuid", "u-1"},   {"status", "1"}, {"realname", "王五"},
                       {"avatar", "/a.png"}, {"mobile", "138"}, {"dept", "办公厅"}};
  auto first = Login::initWithDictionary(server);
  // Feeding toDictionary back in must give the same fields, so a stored sign-in restores the same
  // Login.
  auto again = Login::initWithDictionary(first->toDictionary());
  EXPECT_EQ(again->ID, first->ID);
  EXPECT_EQ(again->uuid, first->uuid);
  EXPECT_EQ(again->status, first->status);
  EXPECT_EQ(again->realName, first->realName);
  EXPECT_EQ(again->iconUrl, first->iconUrl);
  EXPECT_FALSE(first->toDictionary().contains("mobile"));

  Login fresh;  // fields without value stay out of the dictionary
  fresh.ID = "9";
  json d = fresh.toDictionary();
  // For a fresh Login only "id" and "uuid" come out, uuid as empty text though never set.
  EXPECT_EQ(d, (json{{"id", "9"}, {"uuid", ""}}));
}

// ---- plain models ------------------------------------------------------------------

TEST(PlainModelsTest, PhotoFileNamesAndThumbnail) {
  // The text id "5" reads as 5. The thumbnail names come from the url's last segment with "s_" put
  // in front, in the same folder.
  auto p = Photo::initWithDictionary(json{{"id", "5"}, {"url", "/upload/album/12/a.jpg"}, {"zan_count", 3}});
  EXPECT_EQ(p->ID, 5);
  EXPECT_EQ(p->zanCount, 3);
  EXPECT_EQ(p->filename, "a.jpg");
  EXPECT_EQ(p->sfilename, "s_a.jpg");
  EXPECT_EQ(p->surl, "/upload/album/12/s_a.jpg");

  auto empty = Photo::initWithDictionary(json{{"id", 6}});
  EXPECT_EQ(empty->filename, "");
  EXPECT_EQ(empty->sfilename, "");
  EXPECT_EQ(empty->surl, "");

  // With no slash the whole url is the file name, and the thumbnail url is just the prefixed name
  // with no folder.
  auto noSlash = Photo::initWithDictionary(json{{"url", "b.jpg"}});
  EXPECT_EQ(noSlash->filename, "b.jpg");
  EXPECT_EQ(noSlash->surl, "s_b.jpg");
}

TEST(PlainModelsTest, TextConversionsAndViewFlags) {
  // Thread keeps ids and counts as text: 8 becomes "8", while the text "10" stays "10". Fields not
  // in the dictionary (pid, contentH, isShow) keep empty or zero values.
  auto t = Thread::initWithDictionary(json{{"id", 8}, {"reply_count", 3}, {"browse_count", "10"}, {"topic", "议题"}});
  EXPECT_EQ(t->ID, "8");
  EXPECT_EQ(t->replyCount, "3");
  EXPECT_EQ(t->browseCount, "10");
  EXPECT_EQ(t->topic, "议题");
  EXPECT_EQ(t->pid, "");
  EXPECT_DOUBLE_EQ(t->contentH, 0.0);
  EXPECT_FALSE(t->isShow);

  auto d = Discuss::initWithDictionary(json{{"id", 2}, {"name", "讨论区"}, {"thread_count", 14}});
  EXPECT_EQ(d->ID, "2");
  EXPECT_EQ(d->threadCount, "14");

  // The text "42" reads as the number 42, and fileName is the last segment of the avatar path.
  auto chat = Chat::initWithDictionary(json{{"id", 3}, {"user_id", "42"}, {"avatar", "/upload/avatar/u42.png"}});
  EXPECT_EQ(chat->userID, 42);
  EXPECT_EQ(chat->fileName, "u42.png");

  auto cm = Comment::initWithDictionary(json{{"id", "12"}, {"score", 5}, {"comment", "好"}});
  EXPECT_EQ(cm->ID, 12);
  EXPECT_EQ(cm->score, 5);

  auto cat = CourseCategory::initWithDictionary(json{{"id", 3}, {"name", "法律"}});
  EXPECT_EQ(cat->ID, 3);
  EXPECT_EQ(cat->name, "法律");

  // Teacher keeps ids and counts as the JSON numbers they were. isSelect starts true and isFirst
  // false without any key for them.
  auto teacher = Teacher::initWithDictionary(json{{"id", 9}, {"total_course", 12}, {"teacher_type", "院内"}});
  EXPECT_EQ(teacher->teacherID.toJson(), json(9));
  EXPECT_EQ(teacher->total_course.toJson(), json(12));
  EXPECT_TRUE(teacher->isSelect);
  EXPECT_FALSE(teacher->isFirst);
}

TEST(PlainModelsTest, UserClazzReadsExamOrVerifyByKind) {
  const json dict = {{"id", 31}, {"status", 1}, {"class_name", "处级班"}, {"class_exam", 2}, {"sign_verify", 2}};
  // With the flag true, class_exam is read (2 as "2") and sign_verify is ignored (0); uuid repeats
  // the class id.
  auto mine = UserClazz::initWithDictionary(dict, true);
  EXPECT_EQ(mine->classID, "31");
  EXPECT_EQ(mine->uuid, "31");
  EXPECT_TRUE(mine->isUser);
  EXPECT_EQ(mine->classExam, "2");
  EXPECT_EQ(mine->signVerify, 0);

  // With the flag false it is the reverse: sign_verify 2 is read and class_exam stays empty.
  auto open = UserClazz::initWithDictionary(dict, false);
  EXPECT_EQ(open->classExam, "");
  EXPECT_EQ(open->signVerify, 2);
  EXPECT_FALSE(open->isOpen);
  EXPECT_EQ(open->signOpen, 0);
}

// Server ids pass 2^31 on a busy server: they stay whole. A 32-bit field
// refuses a value it cannot hold (0, as if missing) instead of wrapping it.
TEST(PlainModelsTest, IdsPastTwoToThe31StayWholeAndOutOfRangeCountsAreRefused) {
  // 3,000,000,000 is above 2,147,483,647, the largest 32-bit signed value.
  const int64_t big = 3000000000;
  auto chat = Chat::initWithDictionary(json{{"id", big}, {"user_id", "3000000001"}});
  EXPECT_EQ(chat->ID, big);
  EXPECT_EQ(chat->userID, big + 1);
  auto photo = Photo::initWithDictionary(json{{"id", big}, {"user_id", big}, {"zan_count", big}, {"zan", -big}});
  EXPECT_EQ(photo->ID, big);
  EXPECT_EQ(photo->userID, big);
  EXPECT_EQ(photo->zanCount, 0) << "refused, not wrapped to -1294967296 nor clamped";
  // The same holds below the range: -3,000,000,000 is refused to 0 too.
  EXPECT_EQ(photo->zan, 0);
  EXPECT_EQ(Comment::initWithDictionary(json{{"id", big}, {"score", big}})->ID, big);
  EXPECT_EQ(Comment::initWithDictionary(json{{"id", big}, {"score", big}})->score, 0);
  EXPECT_EQ(CourseCategory::initWithDictionary(json{{"id", big}})->ID, big);
  EXPECT_EQ(Course::initWithDictionary(json{{"id", big}}, 0)->courseID, big);
  // 2147483648 is one past the 32-bit maximum and is refused to 0, while 2147483647 itself is
  // kept.
  EXPECT_EQ(Course::initWithDictionary(json{{"id", 1}, {"comment_count", "2147483648"}}, 0)->commentCount, 0);
  EXPECT_EQ(Course::initWithDictionary(json{{"id", 1}, {"comment_count", "2147483647"}}, 0)->commentCount,
            2147483647);
  // The 32-bit minimum is kept exactly; it is written as -2147483647 - 1 because the literal
  // 2147483648 does not fit an int.
  EXPECT_EQ(Course::initWithDictionary(json{{"id", 1}, {"status", -2147483648LL}}, 0)->status, -2147483647 - 1);
}

TEST(ModelValueTest, KeepsKindAndFormatsLikeThePlatform) {
  // An absent value prints "(null)", while a JSON null read in prints "<null>"; both read as empty
  // text.
  EXPECT_TRUE(ModelValue().isAbsent());
  EXPECT_EQ(ModelValue().description(), "(null)");
  EXPECT_EQ(ModelValue::fromJson(json(nullptr)).description(), "<null>");
  // A whole-valued double prints without a fraction. The text "12abc" reads as its leading digits,
  // 12.
  EXPECT_EQ(ModelValue::fromJson(json(1234.0)).description(), "1234");
  EXPECT_EQ(ModelValue::fromJson(json("12abc")).intValue(), 12);
  EXPECT_EQ(ModelValue::fromJson(json(nullptr)).textValue(), "");
  EXPECT_EQ(ModelValue::fromJson(json{{"a", 1}}).toJson(), (json{{"a", 1}}));
  // The largest unsigned 64-bit value does not fit a signed 64-bit integer, so it is held as a
  // float.
  EXPECT_EQ(ModelValue::fromJson(json(18446744073709551615ull)).kind(), ModelValue::Kind::Float);
}

// ---- models that read the database ------------------------------------------------

class DatabaseModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No sample server is needed; the database lives in a file under the test app's home and is
    // opened before each test.
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
    SqliteManager::sharedManager().createDatabase(base::files::join(app_->home(), "models.sqlite"));
    ASSERT_TRUE(SqliteManager::sharedManager().queue());
  }
  // Resetting the app after each test ends it, so no state carries into the next test.
  void TearDown() override { app_.reset(); }
  std::unique_ptr<testsupport::TestApp> app_;
};

TEST_F(DatabaseModelsTest, NoticeReadsItsReadFlagBack) {
  auto& db = SqliteManager::sharedManager();
  bool ok = false;
  // The insert reports through its callback; ok stays false unless the callback runs with success.
  db.executeUpdateWithSql({"insert into notice (id, content, create_time, is_read, uuid) values (?, ?, ?, ?, ?)",
                           {7, "开会", "2024-05-01", 1, "class-1"}},
                          [&](bool done) { ok = done; });
  ASSERT_TRUE(ok);

  // Rows are collected first; notices are built after the query has ended.
  std::vector<json> rows;
  db.executeQueryWithSql({"select * from notice where uuid = ?", {"class-1"}},
                         [&](const json& row) { rows.push_back(base::nonull(row)); });
  ASSERT_EQ(rows.size(), 1u);
  auto read = Notice::initWithDictionary(rows[0]);
  EXPECT_EQ(read->ID, 7);
  EXPECT_EQ(read->content, "开会");
  EXPECT_EQ(read->uuid, "class-1");
  EXPECT_EQ(read->isRead, 1);

  // A dictionary without "is_read" gives 0.
  auto unknown = Notice::initWithDictionary(json{{"id", 8}, {"content", "x"}});
  EXPECT_EQ(unknown->isRead, 0);
}

TEST_F(DatabaseModelsTest, UrgentNoticeKeepsItsStoredReadMark) {
  auto stored = std::make_shared<UrgentNoticeEntity>();
  stored->info_id = ModelValue::integer(501);
  stored->title = "防汛";
  stored->is_read = true;
  // The stored notice 501 is marked read in the database before any dictionary for it is built.
  UrgentNoticeDao::sharedInstance().insertUrgentNoticeWith({stored});

  // The server dictionary has no read mark, yet is_read comes back true: the mark is taken from
  // the stored notice with the same id 501.
  auto again = UrgentNoticeEntity::initWithDictionary(json{{"id", 501}, {"title", "防汛"}, {"pub_date", "2024-06-01"}});
  EXPECT_TRUE(again->is_read);
  EXPECT_EQ(again->info_id.toJson(), json(501));
  EXPECT_EQ(again->pub_date, "2024-06-01");

  // Id 502 was never stored, so it starts unread.
  auto fresh = UrgentNoticeEntity::initWithDictionary(json{{"id", 502}, {"title", "新"}});
  EXPECT_FALSE(fresh->is_read);
}

}  // namespace
