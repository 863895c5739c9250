// The direct database handle: courses stored in one transaction by mode, and
// the album and chat read one page at a time, newest first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/model/Course.h"
#include "core/model/Photo.h"
#include "core/store/DBAccress.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Files.h"
#include "tests/core/DbTestSupport.h"

namespace {

using dbtest::DbTest;
using Courses = std::vector<std::shared_ptr<Course>>;

// Tests DBAccress against the test database: courses go in through insertCourse and are read back
// with the sqlite command line, while photo and chat rows are seeded with raw SQL and read back
// through the paged loaders. This helper builds a minimal course whose number comes from its id
// (37 gives "NO37"), so each test sets only the fields it checks. The last test uses the default
// handle instead, after making the user's folders and database.
std::shared_ptr<Course> course(int32_t id, const std::string& name, int32_t deleted = 0) {
  auto c = std::make_shared<Course>();
  c->courseID = id;
  c->courseNO = "NO" + std::to_string(id);
  c->courseName = name;
  c->deleted = deleted;
  return c;
}

class DBAccressTest : public DbTest {
 protected:
  // A new handle on the same file each call, so every call in a test sees what the calls before it
  // wrote.
  DBAccress handle() { return DBAccress(dbPath()); }
};

TEST_F(DBAccressTest, StoresEveryCourseFieldInColumnOrder) {
  auto c = course(37, "公务员礼仪 \"入门\"");
  c->categoryID = ModelValue::integer(7);
  c->courseIntroduction = "It's about etiquette";
  c->logo = "/upload/logo.png";
  c->courseType = 2;
  c->coursewareType = 3;
  c->lecturer = "王老师";
  c->avatar = "/upload/a.png";
  c->lecturerIntroduction = "intro";
  c->elective = 120;
  c->score = 4;
  c->commentCount = 9;
  c->period = 45;
  c->credit = 2;
  c->isTest = 1;
  c->createTime = "2024-01-02";
  c->definition = 1;
  handle().insertCourse({c}, "unused", 0);

  // Columns come in table order: deleted (0) sits between the create time and definition, and the
  // quotes and apostrophe in the text are stored as given.
  EXPECT_EQ(cli("select * from course;"),
            "37|NO37|7|公务员礼仪 \"入门\"|It's about etiquette|/upload/logo.png|2|3|王老师|/upload/a.png|intro|"
            "120|4|9|45|2|1|2024-01-02|0|1\n");
}

TEST_F(DBAccressTest, ModeZeroReplacesEachCourseAndDropsDeletedOnesOtherModesOnlyInsert) {
  handle().insertCourse({course(1, "one"), course(2, "two"), course(3, "three")}, "", 0);
  // Id 1 is replaced, and id 2, marked deleted, is removed rather than stored, while id 3 from the
  // first call is left alone.
  handle().insertCourse({course(1, "one again"), course(2, "gone", 1)}, "", 0);
  EXPECT_EQ(cli("select id, course_name from course order by id;"), "1|one again\n3|three\n");

  // Mode 1 adds a second row for id 3 instead of replacing it, and still stores nothing for the
  // deleted id 4.
  handle().insertCourse({course(3, "three twice"), course(4, "deleted", 1)}, "", 1);
  EXPECT_EQ(cli("select id, course_name from course order by id, rowid;"), "1|one again\n3|three\n3|three twice\n");

  handle().insertCourse({}, "", 0);  // an empty list commits an empty transaction
  EXPECT_EQ(cli("select count(*) from course;"), "3\n");
}

TEST_F(DBAccressTest, AFailedInsertRollsBackTheWholeCallDeletesIncluded) {
  handle().insertCourse({course(1, "one"), course(2, "two")}, "", 0);
  cli("create trigger refuse before insert on course when new.id = 13 begin select raise(abort, 'refused'); end;");

  // The trigger aborts at id 13, after id 1 was already changed; the rows below show that change
  // undone and id 2 never written.
  handle().insertCourse({course(1, "changed"), course(13, "bad"), course(2, "changed")}, "", 0);

  EXPECT_EQ(cli("select id, course_name from course order by id;"), "1|one\n2|two\n");
}

TEST_F(DBAccressTest, AFileThatCannotBeOpenedStoresNothingAndReadsNothing) {
  DBAccress broken(base::files::join(app().home(), "no/such/folder/x.sqlite"));
  broken.insertCourse({course(1, "one")}, "", 0);
  std::vector<std::shared_ptr<Photo>> photos;
  std::vector<std::shared_ptr<Chat>> chats;
  EXPECT_EQ(broken.loadPhotoList(photos, 0, 0, "r"), 0);
  EXPECT_EQ(broken.loadChatList(chats, 0, 0, "r"), 0);
  EXPECT_TRUE(photos.empty());
  EXPECT_TRUE(chats.empty());
  // Opening a path under missing folders creates none of them.
  EXPECT_FALSE(base::files::exists(base::files::join(app().home(), "no")));
}

TEST_F(DBAccressTest, PhotosComeInPagesOfThirtyNineNewestFirst) {
  std::string sql = "begin;";
  for (int i = 1; i <= 45; ++i) {
    sql += "insert into photo (id, realname, title, zan_count, zan, url, file_name, create_time, user_id, "
           "relation_id) values (" + std::to_string(i) + ", '张三', 'p" + std::to_string(i) + "', 3, 1, "
           "'/upload/album/12/" + std::to_string(i) + ".jpg', '" + std::to_string(i) + ".jpg', '2024', 9, 'class-a');";
  }
  // A row in another relation shows the loader filters by relation id.
  sql += "insert into photo (id, url, file_name, relation_id) values (100, '/x/y.jpg', 'y.jpg', 'class-b'); commit;";
  cli(sql);

  std::vector<std::shared_ptr<Photo>> photos;
  // Id 0 starts at the newest: ids 45 down to 7 make the 39.
  EXPECT_EQ(handle().loadPhotoList(photos, 0, 0, "class-a"), 39);
  ASSERT_EQ(photos.size(), 39u);
  EXPECT_EQ(photos.front()->ID, 45);
  EXPECT_EQ(photos.back()->ID, 7);
  const Photo& p = *photos.front();
  EXPECT_EQ(p.realname, "张三");
  EXPECT_EQ(p.title, "p45");
  EXPECT_EQ(p.zanCount, 3);
  EXPECT_EQ(p.zan, 1);
  EXPECT_EQ(p.userID, 9);
  EXPECT_EQ(p.createTime, "2024");
  EXPECT_EQ(p.filename, "45.jpg");
  EXPECT_EQ(p.sfilename, "s_45.jpg");
  // The small picture's name is the file name prefixed with "s_", swapped into the url in place of
  // the file name.
  EXPECT_EQ(p.surl, "/upload/album/12/s_45.jpg");

  // With the last id, 7, as cursor, ids 6 to 1 are appended to the same vector, giving 45 in all.
  EXPECT_EQ(handle().loadPhotoList(photos, 0, photos.back()->ID, "class-a"), 6);
  ASSERT_EQ(photos.size(), 45u);
  EXPECT_EQ(photos[39]->ID, 6);
  EXPECT_EQ(photos.back()->ID, 1);

  // Any other direction reads from the id upwards (still newest first).
  std::vector<std::shared_ptr<Photo>> upper;
  // Upwards the cursor id itself is included (44 and 45), while the downward page from 7 began at
  // 6.
  EXPECT_EQ(handle().loadPhotoList(upper, 1, 44, "class-a"), 2);
  EXPECT_EQ(upper[0]->ID, 45);
  EXPECT_EQ(upper[1]->ID, 44);
}

TEST_F(DBAccressTest, ChatPagesHoldTwentyAndAnEmptyRelationAddsNothing) {
  std::string sql = "begin;";
  for (int i = 1; i <= 25; ++i) {
    sql += "insert into chat (id, relation_id, user_id, realname, content, avatar, create_time) values (" +
           std::to_string(i) + ", 'class-a', '8', '李四', 'msg ''" + std::to_string(i) + "''', '/a/8.png', 't');";
  }
  cli(sql + "commit;");

  std::vector<std::shared_ptr<Chat>> chats;
  EXPECT_EQ(handle().loadChatList(chats, 0, 0, "nobody's class"), 0);
  EXPECT_TRUE(chats.empty());

  // 25 rows: this page holds 25 down to 6, and the next page, from 6, holds the remaining 5.
  EXPECT_EQ(handle().loadChatList(chats, 0, 0, "class-a"), 20);
  EXPECT_EQ(chats.front()->ID, 25);
  EXPECT_EQ(chats.front()->content, "msg '25'");
  EXPECT_EQ(chats.front()->userID, 8);
  EXPECT_EQ(chats.front()->realname, "李四");
  EXPECT_EQ(chats.front()->avatar, "/a/8.png");
  EXPECT_EQ(chats.front()->createTime, "t");
  EXPECT_EQ(handle().loadChatList(chats, 0, chats.back()->ID, "class-a"), 5);
  EXPECT_EQ(chats.back()->ID, 1);
}

TEST(DBAccressUserTest, TheDefaultHandleWritesTheSignedInUsersDatabase) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  // The default handle needs user u1's folders and database made first; the query through
  // SqliteManager then finds the row it wrote.
  ASSERT_TRUE(FileManager::sharedManager().createAllDirectory("u1"));
  SqliteManager::sharedManager().createDatabase();

  DBAccress().insertCourse({course(5, "five")}, "", 0);

  int found = 0;
  SqliteManager::sharedManager().executeQueryWithSql({"select * from course where id = ?", {5}},
                                                     [&](const nlohmann::json&) { ++found; });
  EXPECT_EQ(found, 1);
}

}  // namespace
