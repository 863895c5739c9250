// Urgent notices with the user's read marks: the table replaced whole, read
// marks looked up by notice id, the unread list, and marking read.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/UrgentNoticeEntity.h"
#include "core/store/UrgentNoticeDao.h"
#include "tests/core/DbTestSupport.h"

namespace {

using dbtest::DbTest;
using Notices = std::vector<std::shared_ptr<UrgentNoticeEntity>>;

// This builds a notice with a numeric id, and its date comes from the last digit of the id: id 2
// gives "2024-06-02" and id 13 gives "2024-06-03".
std::shared_ptr<UrgentNoticeEntity> notice(int64_t id, const std::string& title, bool read = false) {
  auto e = std::make_shared<UrgentNoticeEntity>();
  e->info_id = ModelValue::integer(id);
  e->title = title;
  e->pub_date = "2024-06-0" + std::to_string(id % 10);
  e->is_read = read;
  return e;
}

class UrgentNoticeDaoTest : public DbTest {
 protected:
  UrgentNoticeDao& dao() { return UrgentNoticeDao::sharedInstance(); }
};

TEST_F(UrgentNoticeDaoTest, ReadMarksAreLookedUpByNoticeId) {
  dao().insertUrgentNoticeWith({notice(1, "停课通知", true), notice(2, "O'Reilly's notice")});
  // The lookup answers the stored read mark: notice 1 was inserted read, notice 2 unread, and an
  // id not in the table answers false.
  EXPECT_TRUE(dao().selectUrgentNoticeWithID(1));
  EXPECT_FALSE(dao().selectUrgentNoticeWithID(2));
  EXPECT_FALSE(dao().selectUrgentNoticeWithID(3));  // not stored
  // An id that came as text matches the stored number.
  EXPECT_TRUE(dao().selectUrgentNoticeWithID(ModelValue::text("1")));

  dao().updateUrgentNoticeIsReadWith(2);
  EXPECT_TRUE(dao().selectUrgentNoticeWithID(2));
  // An unknown id updates no row, so both notices keep the marks checked below.
  dao().updateUrgentNoticeIsReadWith(42);  // matches nothing, changes nothing
  EXPECT_EQ(cli("select info_id, title, is_read from urgent_notice order by id;"),
            "1|停课通知|1\n2|O'Reilly's notice|1\n");
}

// The table's "info_id" is an INTEGER column: a value that is no notice id
// would come back as one (true as 1, "1e3" as 1000), so only a number id is
// stored, and a notice without one keeps its read mark by its title and date.
TEST_F(UrgentNoticeDaoTest, OnlyANumberIdIsStoredAsTheNoticesId) {
  struct Case {
    const char* id;      // the answer's "id", as JSON
    const char* stored;  // "info_id" as the table holds it
  };
  // A string id is trimmed and a whole float is accepted, so " 1004" and 1004.0 are both stored as
  // 1004. Booleans, "1e3", "12.5", words, zero, negatives, null, arrays and objects are all stored
  // as NULL.
  const Case cases[] = {
      {"5", "5"},         {"\"5\"", "5"},    {"\" 1004\"", "1004"}, {"1004.0", "1004"},
      {"true", ""},       {"false", ""},     {"\"1e3\"", ""},        {"\"12.5\"", ""},
      {"\"abc\"", ""},    {"0", ""},         {"-3", ""},             {"null", ""},
      {"[7]", ""},        {"{\"id\":7}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto e = UrgentNoticeEntity::initWithDictionary(
        nlohmann::json{{"id", nlohmann::json::parse(c.id)}, {"title", "标题"}, {"pub_date", "d"}});
    dao().insertUrgentNoticeWith({e});
    // ifnull turns a NULL info_id into an empty text, so a refused id compares as a blank line.
    EXPECT_EQ(cli("select ifnull(info_id, '') from urgent_notice;"), std::string(c.stored) + "\n");
    auto unread = dao().selectUrgentNoticeNotIsRead();
    ASSERT_EQ(unread.size(), 1u);
    // A stored number reads back as a JSON number, and a NULL reads back as JSON null.
    EXPECT_EQ(unread[0]->info_id.toJson().dump(), *c.stored ? c.stored : "null");
  }
}

TEST_F(UrgentNoticeDaoTest, NoticesWithoutANumberIdKeepTheirOwnReadMarks) {
  auto fetch = [](const char* answer) {
    Notices fetched;
    for (const auto& d : nlohmann::json::parse(answer)) fetched.push_back(UrgentNoticeEntity::initWithDictionary(d));
    return fetched;
  };
  // Three of the notices have no number id: id true, id "1e3", and no id at all. Only the last,
  // with id 1, is stored by number.
  const char* answer = R"([{"id":true,"title":"一","pub_date":"d1"},{"id":"1e3","title":"二","pub_date":"d2"},
                           {"title":"三","pub_date":"d3"},{"id":1,"title":"一","pub_date":"d1"}])";
  dao().insertUrgentNoticeWith(fetch(answer));
  // A notice with no number id can only be marked read by its row, so "二" is marked through its
  // rowID.
  for (const auto& e : dao().selectUrgentNoticeNotIsRead())
    if (e->title == "二") dao().updateUrgentNoticeIsReadWithRowID(e->rowID);

  dao().insertUrgentNoticeWith(fetch(answer));
  std::vector<std::string> unread;
  for (const auto& e : dao().selectUrgentNoticeNotIsRead()) unread.push_back(e->title + e->info_id.toJson().dump());
  // After the same answer is fetched again, "二" stays read because it is matched by its title and
  // date. Both "一" notices stay unread, one without a number id and one with id 1.
  EXPECT_EQ(unread, (std::vector<std::string>{"一null", "三null", "一1"}));
}

TEST_F(UrgentNoticeDaoTest, TheLastOfSeveralRowsDecidesTheMark) {
  // Two rows share id 5, and the later one is unread, so the lookup answers false.
  cli("insert into urgent_notice (info_id, is_read) values (5, 1), (5, 0);");
  EXPECT_FALSE(dao().selectUrgentNoticeWithID(5));
}

TEST_F(UrgentNoticeDaoTest, UnreadNoticesComeBackAsEntitiesWithNumericIds) {
  dao().insertUrgentNoticeWith({notice(1, "one", true), notice(2, "two"), notice(3, "three")});
  // This row has NULL in title and pub_date, which come back as empty strings in the entity.
  cli("insert into urgent_notice (info_id, title, pub_date, is_read) values (4, NULL, NULL, 0);");

  auto unread = dao().selectUrgentNoticeNotIsRead();
  // Notice 1 is read and left out, so the three unread rows come back in insertion order.
  ASSERT_EQ(unread.size(), 3u);
  EXPECT_EQ(unread[0]->info_id, ModelValue::integer(2));
  EXPECT_EQ(unread[0]->title, "two");
  EXPECT_EQ(unread[0]->pub_date, "2024-06-02");
  EXPECT_FALSE(unread[0]->is_read);
  EXPECT_EQ(unread[1]->title, "three");
  EXPECT_EQ(unread[2]->info_id.intValue(), 4);
  EXPECT_EQ(unread[2]->title, "");
  EXPECT_EQ(unread[2]->pub_date, "");
}

TEST_F(UrgentNoticeDaoTest, ReplacingTheTableDropsNoticesNoLongerSentAndAnEmptyListEmptiesIt) {
  dao().insertUrgentNoticeWith({notice(1, "one", true), notice(2, "two")});
  // The second call replaces the whole table, so notice 1 is dropped even though it had been read.
  dao().insertUrgentNoticeWith({notice(2, "two"), notice(3, "three")});
  EXPECT_EQ(cli("select info_id from urgent_notice order by id;"), "2\n3\n");
  EXPECT_FALSE(dao().selectUrgentNoticeWithID(1));

  dao().insertUrgentNoticeWith({});
  EXPECT_EQ(cli("select count(*) from urgent_notice;"), "0\n");
}

TEST_F(UrgentNoticeDaoTest, AFailingInsertLeavesTheTableAsItWas) {
  dao().insertUrgentNoticeWith({notice(1, "one")});
  cli("create trigger refuse before insert on urgent_notice when new.info_id = 13 "
      "begin select raise(abort, 'refused'); end;");
  // The trigger aborts the insert of id 13, and the whole replacement is rolled back: notice 2 is
  // not kept and notice 1 is not removed.
  dao().insertUrgentNoticeWith({notice(2, "two"), notice(13, "bad")});
  EXPECT_EQ(cli("select info_id from urgent_notice;"), "1\n");
}

TEST_F(UrgentNoticeDaoTest, AReadNoticeStaysReadWhenTheServerSendsItAgain) {
  dao().insertUrgentNoticeWith({notice(1, "one"), notice(2, "two")});
  dao().updateUrgentNoticeIsReadWith(1);

  // The next fetch: entities built from the answer take their marks from the table.
  Notices fetched;
  for (const auto& d : nlohmann::json::parse(R"([{"id":1,"title":"one","pub_date":"x"},
                                                 {"id":2,"title":"two","pub_date":"y"}])")) {
    fetched.push_back(UrgentNoticeEntity::initWithDictionary(d));
  }
  // The fetched entities carry no read marks of their own, yet after the replacement notice 1
  // still answers read.
  dao().insertUrgentNoticeWith(fetched);

  EXPECT_TRUE(dao().selectUrgentNoticeWithID(1));
  EXPECT_FALSE(dao().selectUrgentNoticeWithID(2));
}

}  // namespace
