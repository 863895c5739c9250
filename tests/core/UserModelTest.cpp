// The user-course list loader: the user's whole enrolment list, with the last
// good answer kept in "json/user_course_all.json".

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/net/UserModel.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/net/HttpResponse.h"
#include "tests/core/HubTestSupport.h"

namespace {

using hubtest::HubTest;
using json = nlohmann::json;
// The demo user's enrolments in the sample server's catalogue.
constexpr size_t kDemoEnrolments = 9;

class UserModelTest : public HubTest {
 protected:
  struct Outcome {
    bool done = false;
    bool failed = false;
    bool withError = false;
    std::vector<std::shared_ptr<Course>> courses;
  };
  Outcome fetch() {
    Outcome out;
    UserModel loader(device("user_course!all.do?user_id=10001"));
    loader.doGetUserCourseWithSuccessBlock(
        [&](const std::vector<std::shared_ptr<Course>>& courses) {
          out.courses = courses;
          out.done = true;
        },
        [&](const net::HttpError* error) {
          out.failed = out.done = true;
          out.withError = error != nullptr;
        });
    EXPECT_TRUE(waitFor([&] { return out.done; }));
    return out;
  }
  std::vector<std::string> ids(const Outcome& o) {
    std::vector<std::string> out;
    for (auto& c : o.courses) out.push_back(c->user_course_id);
    return out;
  }
};

// The first fetch must both map the demo list and write it to the cache, and a loader that never
// fetches must then read the same nine enrolments back from that file alone.
TEST_F(UserModelTest, LoadsTheDemoUsersEnrolmentsAndKeepsTheAnswer) {
  Outcome first = fetch();
  ASSERT_FALSE(first.failed);
  // The ids are compared as one ordered vector, so a reordered or missing enrolment fails here
  // rather than at the field checks below.
  EXPECT_EQ(ids(first), (std::vector<std::string>{"5001", "5002", "5003", "5004", "5005", "5006", "5007", "5008", "5009"}));
  EXPECT_EQ(first.courses[0]->courseID, 1001);
  EXPECT_EQ(first.courses[0]->courseName, "公文写作与处理");
  EXPECT_EQ(first.courses[0]->assign_name, "2025年度必修");
  EXPECT_EQ(first.courses[2]->class_name, "2025秋季处级干部培训班");
  EXPECT_EQ(first.courses[3]->coursewareType, 1);
  EXPECT_EQ(first.courses[4]->coursewareType, 1) << "courseware type 6 reads as 1";
  ASSERT_TRUE(base::files::exists(jsonFile("user_course_all.json")));
  // Only the first recorded request is inspected: its query must carry the user id exactly as
  // given in the device path.
  EXPECT_EQ(server().requestsFor("user_course!all")[0].query, "user_id=10001");

  // The cache alone maps the same list.
  bool mapped = false;
  // This loader is built from a placeholder path and only reads the cache, so success here shows
  // the stored answer alone rebuilds all nine enrolments; the failure callback fails the test
  // outright.
  UserModel("unused").getLocalDataWithSuccessBlock(
      [&](const std::vector<std::shared_ptr<Course>>& courses) { mapped = courses.size() == kDemoEnrolments; },
      [](const net::HttpError*) { FAIL(); });
  EXPECT_TRUE(mapped);
}

// Bad answers must not overwrite the cached list: after one good fetch, both an HTTP 500 answer
// and an answer that is not gzip-encoded still report success with the earlier nine courses.
TEST_F(UserModelTest, AnErrorAnswerLeavesTheLastGoodListInPlace) {
  ASSERT_EQ(fetch().courses.size(), kDemoEnrolments);
  // The replacement answer carries status 1 but an empty list under HTTP 500; had it been stored,
  // the next fetch would report zero courses instead of nine.
  server().handle("user_course!all", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"user_course", json::array()}}, 500);
  });
  Outcome afterError = fetch();
  EXPECT_FALSE(afterError.failed);
  EXPECT_EQ(afterError.courses.size(), kDemoEnrolments) << "the courses of the previous good answer";

  server().setControl("user_course!all", {.plain = true});
  EXPECT_EQ(fetch().courses.size(), kDemoEnrolments) << "an answer that is not gzip-encoded is not stored either";
}

// Two separate answers: one enrolment whose text fields are null must map to empty texts, and a
// body with status 0 must reach the failure callback with an error object.
TEST_F(UserModelTest, NullsBecomeEmptyTextsAndAFailureStatusStaysAFailure) {
  server().handle("user_course!all", [](const sample::RecordedRequest&) {
    // The lone enrolment has a numeric id and course but null name fields, so it is kept and its
    // texts map to "".
    return sample::jsonValueResponse(
        {{"status", 1}, {"user_course", {{{"id", 9}, {"course_id", 1}, {"course_name", nullptr}, {"assign_name", nullptr}}}}});
  });
  Outcome nulls = fetch();
  ASSERT_EQ(nulls.courses.size(), 1u);
  EXPECT_EQ(nulls.courses[0]->courseName, "");
  EXPECT_EQ(nulls.courses[0]->assign_name, "");

  // The body has status 0 and no list at all; the transfer itself succeeds, so the failure comes
  // from the status field.
  server().handle("user_course!all",
                  [](const sample::RecordedRequest&) { return sample::jsonValueResponse({{"status", 0}}); });
  Outcome refused = fetch();
  EXPECT_TRUE(refused.failed);
  EXPECT_TRUE(refused.withError) << "an answer came: what happened is told, not a request never sent";
  // The status-0 handler stays installed and the HTTP status is forced to 500; the fetch is still
  // expected to fail rather than fall back to the cached list.
  server().setControl("user_course!all", {.status = 500});
  EXPECT_TRUE(fetch().failed) << "the stored status 0 keeps failing";
}

// An enrolment's own id is the server's text, kept as it came ("uc8201" as
// well as 12); its course is a number. One without either is left out.
// An enrolment without its own id (missing, null or "") is kept and reads
// "-1"; one that names no course, or names itself by a boolean, is left out.
// Its class is a text id as well: a boolean names none.
TEST_F(UserModelTest, AnEnrolmentKeepsItsTextIdOrItsLackAndOneWithoutItsCourseIsLeftOut) {
  // Trace of the eleven members: course missing, course null, course "c1005" and id true are the
  // four left out; course "1004" as a numeric text is accepted, and missing, null or "" ids give
  // the three "-1" entries.
  server().handle("user_course!all", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"user_course",
                                       {{{"id", 9}, {"course_id", 1001}, {"class_id", true}},
                                        {{"id", 10}},
                                        {{"id", 11}, {"course_id", nullptr}},
                                        {{"id", 13}, {"course_id", "c1005"}},
                                        {{"course_id", 1002}},
                                        {{"id", nullptr}, {"course_id", 1003}},
                                        {{"id", ""}, {"course_id", 1003}},
                                        {{"id", true}, {"course_id", 1008}},
                                        {{"id", "12"}, {"course_id", "1004"}, {"class_id", 801}},
                                        {{"id", "uc8201"}, {"course_id", 1006}, {"class_id", "c802"}},
                                        {{"id", "uc 82/01&x"}, {"course_id", 1007}}}}});
  });
  // The capture must be in place before the fetch so the count of left-out members reaches it.
  base::log::Capture log;
  Outcome o = fetch();
  EXPECT_EQ(ids(o), (std::vector<std::string>{"9", "-1", "-1", "-1", "12", "uc8201", "uc 82/01&x"}));
  ASSERT_EQ(o.courses.size(), 7u);
  // The second kept entry is the one with no id at all, so its course 1002 proves a missing id
  // does not drop the enrolment.
  EXPECT_EQ(o.courses[1]->courseID, 1002);
  EXPECT_EQ(o.courses[5]->courseID, 1006);
  EXPECT_EQ(o.courses[0]->classID, "") << "true is no class";
  // A numeric class id 801 is stored as the text "801", the same way a text id such as "c802" is
  // kept.
  EXPECT_EQ(o.courses[4]->classID, "801");
  EXPECT_EQ(o.courses[5]->classID, "c802");
  EXPECT_TRUE(log.contains("left out 4 of 11 members of \"user_course\""));
}

// Neither failure path may read the cache: offline, the failure callback runs with a null error,
// and a cut transfer fails with an error object.
TEST_F(UserModelTest, OfflineOrAFailedRequestNeverReadsTheCache) {
  // A good fetch first fills the cache, so a failure below cannot come from an empty cache.
  ASSERT_EQ(fetch().courses.size(), kDemoEnrolments);
  offline();
  Outcome off;
  // The loader is driven directly instead of through fetch(), because the offline failure must
  // have arrived before any waiting.
  UserModel(device("user_course!all.do?user_id=10001"))
      .doGetUserCourseWithSuccessBlock([&](const std::vector<std::shared_ptr<Course>>&) { off.done = true; },
                                       [&](const net::HttpError* error) {
                                         off.failed = off.done = true;
                                         off.withError = error != nullptr;
                                       });
  EXPECT_TRUE(off.done) << "at once";
  EXPECT_TRUE(off.failed);
  // A null error is how the offline path differs from a request that was sent and answered badly.
  EXPECT_FALSE(off.withError);

  online();
  // The server cuts the answer after five bytes, so the body cannot be read and the failure
  // carries an HttpError.
  server().setControl("user_course!all", {.dropAfterBytes = 5});
  Outcome dropped = fetch();
  EXPECT_TRUE(dropped.failed);
  EXPECT_TRUE(dropped.withError);
}

}  // namespace
