// The answer loader: fetch into the user's json folder, read back, map by
// answer type; offline and failed fetches fall back to the stored answer,
// except for electing and unelecting.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/model/Comment.h"
#include "core/model/Course.h"
#include "core/model/CourseCategory.h"
#include "core/model/Discuss.h"
#include "core/model/Photo.h"
#include "core/model/Teacher.h"
#include "core/model/Thread.h"
#include "core/model/UserClazz.h"
#include "core/model/ModelFields.h"
#include "core/net/DeviceRequest.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "core/net/UserModel.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/KeptConnections.h"
#include "tests/support/HomeOnSmallDisk.h"
#include "tests/support/HeldPool.h"
#include "core/net/Enrolments.h"
#include "platform/net/HttpClient.h"

namespace {

using hubtest::HubTest;
using json = nlohmann::json;

class AnswerCacheTest : public HubTest {
 protected:
  // Runs a load to its end; the list, or nullopt.
  std::optional<JsonList> load(const std::string& pathAndQuery, const std::string& file, int64_t type,
                               bool spinner = false) {
    bool done = false;
    std::optional<JsonList> result;
    hub().parseJsonData(device(pathAndQuery), file, spinner, type, [&](const std::optional<JsonList>& list) {
      result = list;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return result;
  }
  std::vector<std::string> courseNames(const std::optional<JsonList>& list) {
    std::vector<std::string> names;
    if (list)
      for (auto& c : jsonlist::all<std::shared_ptr<Course>>(*list)) names.push_back(c->courseName);
    return names;
  }
  void answer(const std::string& action, const json& value, int status = 200) {
    server().handle(action, [value, status](const sample::RecordedRequest&) {
      return sample::jsonValueResponse(value, status);
    });
  }
};

TEST_F(AnswerCacheTest, AListIsStoredAndShownAgainOffline) {
  answer("course!list", {{"status", 1},
                         {"course", {{{"id", 1001}, {"course_name", "公文写作"}}, {{"id", 1002}, {"course_name", "依法行政"}}}}});
  auto online = load("course!list.do?user_id=10001&subject_id=12", "course_12.json", jsontype::kCourse);
  EXPECT_EQ(courseNames(online), (std::vector<std::string>{"公文写作", "依法行政"}));
  auto stored = base::files::readFile(jsonFile("course_12.json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(json::parse(*stored)["course"][0]["id"], 1001) << "the inflated JSON text is stored";
  auto first = jsonlist::at<std::shared_ptr<Course>>(*online, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->courseID, 1001);
  EXPECT_EQ((*first)->user_course_id, "-1");

  offline();
  server().clearRequests();
  auto again = load("course!list.do?user_id=10001&subject_id=12", "course_12.json", jsontype::kCourse, true);
  EXPECT_EQ(courseNames(again), (std::vector<std::string>{"公文写作", "依法行政"}));
  EXPECT_FALSE(ShowManager::sharedManager().hud) << "no spinner offline";
  EXPECT_TRUE(server().requests().empty());

  base::log::Capture log;
  EXPECT_FALSE(load("course!list.do?user_id=10001&subject_id=99", "course_99.json", jsontype::kCourse));
  EXPECT_TRUE(log.contains("file course_99.json read failed"));
}

TEST_F(AnswerCacheTest, AnAnswerNestedTooDeepIsRefusedNotWalked) {
  // About 1 KB gzip-encoded, 100000 levels inside the list.
  std::string deep = R"({"status":1,"course":[{"id":1001,"course_name":)" + std::string(100000, '[') +
                     std::string(100000, ']') + "}]}";
  server().handle("course!list", [deep](const sample::RecordedRequest&) { return sample::jsonResponse(deep); });
  base::log::Capture log;
  for (int64_t type : {jsontype::kCourse, jsontype::kWholeAnswer}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(load("course!list.do?user_id=10001", "course_deep.json", type));
  }
  EXPECT_TRUE(log.contains("nested deeper than"));
}

TEST_F(AnswerCacheTest, OnlyAGzippedAnswerWithStatus200ReplacesTheStoredOne) {
  answer("course!list", {{"status", 1}, {"course", {{{"id", 1}, {"course_name", "good"}}}}});
  ASSERT_EQ(courseNames(load("course!list.do?subject_id=1", "course_1.json", jsontype::kCourse)),
            std::vector<std::string>{"good"});

  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"plain JSON", [&] {
         answer("course!list", {{"status", 1}, {"course", {{{"id", 2}, {"course_name", "plain"}}}}});
         server().setControl("course!list", {.plain = true});
       }},
      {"gzipped error answer", [&] {
         answer("course!list", {{"status", 1}, {"course", {{{"id", 3}, {"course_name", "error"}}}}}, 500);
       }},
      {"HTML error page", [&] { server().setControl("course!list", {.status = 503}); }},
      {"dropped connection", [&] { server().setControl("course!list", {.dropAfterBytes = 4}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearControls();
    c.arrange();
    std::optional<bool> stored;
    hub().downloadJSONData(device("course!list.do?subject_id=1"), "course_1.json", true, [&](bool ok) {
      stored = ok;
      EXPECT_TRUE(ShowManager::sharedManager().hud) << "the spinner closes after the callback";
    });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    EXPECT_FALSE(*stored);
    EXPECT_FALSE(ShowManager::sharedManager().hud);
    EXPECT_EQ(courseNames(load("course!list.do?subject_id=1", "course_1.json", jsontype::kCourse)),
              std::vector<std::string>{"good"});
  }
}

// An answer that came whole from the service but does not read (cut
// short, an error page sent as the list, JSON of another shape) shows as no
// list, as any answer that does not map; the copy stored before stays, to
// be shown offline. Every loader: the list loader, the plain fetch and the
// enrolments.
TEST_F(AnswerCacheTest, AnAnswerThatDoesNotReadNeverCostsTheStoredCopy) {
  const json good = {{"status", 1}, {"course", {{{"id", 1}, {"course_name", "good"}}}}};
  const json goodEnrolments = {{"status", 1}, {"user_course", {{{"id", "8201"}, {"course_id", 1}, {"course_name", "good"}}}}};
  const char* bad[] = {
      R"({"status": 1, "course": [{"id": 2, "course_na)",  // cut short
      "<html><body>502 Bad Gateway</body></html>",         // an error page, gzip-encoded with status 200
      R"(["status", 1])",                                  // JSON of another shape
  };
  auto enrolments = [&]() {
    std::vector<std::string> out;
    bool done = false;
    UserModel(device("user_course!all.do?user_id=10001"))
        .doGetUserCourse(
            [&](const std::vector<std::shared_ptr<Course>>& list, bool) {
              for (auto& c : list) out.push_back(c->courseName);
              done = true;
            },
            [&](const net::HttpError*) { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return out;
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    online();
    answer("course!list", good);
    answer("user_course!all", goodEnrolments);
    ASSERT_EQ(courseNames(load("course!list.do?subject_id=1", "course_1.json", jsontype::kCourse)),
              std::vector<std::string>{"good"});
    ASSERT_EQ(enrolments(), std::vector<std::string>{"good"});
    const auto stored = base::files::readFile(jsonFile("course_1.json"));
    const auto storedEnrolments = base::files::readFile(jsonFile(UserModel::kCacheFile));

    for (const char* action : {"course!list", "user_course!all"})
      server().handle(action, [text](const sample::RecordedRequest&) { return sample::jsonResponse(text); });
    EXPECT_FALSE(load("course!list.do?subject_id=1", "course_1.json", jsontype::kCourse)) << "shown as no list";
    std::optional<bool> kept;
    hub().downloadJSONData(device("course!list.do?subject_id=1"), "course_1.json", false,
                           [&](bool ok) { kept = ok; });
    ASSERT_TRUE(waitFor([&] { return kept.has_value(); }));
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(enrolments().empty());
    EXPECT_EQ(base::files::readFile(jsonFile("course_1.json")), stored);
    EXPECT_EQ(base::files::readFile(jsonFile(UserModel::kCacheFile)), storedEnrolments);

    offline();
    EXPECT_EQ(courseNames(load("course!list.do?subject_id=1", "course_1.json", jsontype::kCourse)),
              std::vector<std::string>{"good"});
  }
  // Nothing written aside is left behind.
  for (const auto& name : base::files::listDirectory(base::files::join(userFolder(), "json")))
    EXPECT_FALSE(base::strings::startsWith(name, ".")) << name;
}

// An answer that came but gives no enrolments is logged as what happened,
// never as a request that was not sent.
TEST_F(AnswerCacheTest, AnEnrolmentsAnswerThatCameIsLoggedAsItCame) {
  answer("user_course!all", {{"status", 1}, {"user_course", json::array()}});
  server().setControl("user_course!all", {.plain = true});
  base::log::Capture log;
  enrolments::reloadAll();
  ASSERT_TRUE(waitFor([&] { return log.contains("enrolments (user_course!all) failed"); }));
  EXPECT_FALSE(log.contains("not sent: no network"));
  EXPECT_TRUE(log.contains("answer of HTTP 200 not gzip-encoded")) << testing::PrintToString(log.lines());
}

// A list answer is stored, parsed and mapped on the background pool: with
// the pool held, both answers are in and the main loop turns, yet no list
// is handed back. Let go, the lists come back in the order their answers
// came, though the later one (small) is read long before the earlier one;
// stored under one name, the later answer is the copy kept.
TEST_F(AnswerCacheTest, ListAnswersAreReadOffTheMainLoopAndHandedBackInTheOrderTheyCame) {
  json many = json::array();
  for (int i = 1; i <= 5000; ++i) many.push_back({{"id", i}, {"course_name", "课程" + std::to_string(i)}});
  answer("channel!hot", {{"status", 1}, {"course", many}});
  answer("course!list", {{"status", 1}, {"course", {{{"id", 1}, {"course_name", "small"}}}}});
  std::vector<std::string> handedBack;
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    hub().parseJsonData(device("channel!hot.do"), "list.json", false, jsontype::kCourse,
                        [&](const std::optional<JsonList>& list) {
                          handedBack.push_back("hot " + std::to_string(list ? list->size() : 0));
                        });
    ASSERT_TRUE(waitFor([&] { return server().requests().size() == 1 && net::HttpClient::shared().activeTransfers() == 0; }));
    app().loop().drain();
    hub().parseJsonData(device("course!list.do"), "list.json", false, jsontype::kCourse,
                        [&](const std::optional<JsonList>& list) {
                          handedBack.push_back("small " + std::to_string(list ? list->size() : 0));
                        });
    ASSERT_TRUE(waitFor([&] { return server().requests().size() == 2 && net::HttpClient::shared().activeTransfers() == 0; }));
    app().loop().drain();
    app().loop().runFor(1.0);
    EXPECT_TRUE(handedBack.empty()) << "read on the main loop";
  }
  // Slow builds (sanitizers) take many seconds over the large one.
  ASSERT_TRUE(app().loop().runUntil([&] { return handedBack.size() == 2; }, 90.0));
  EXPECT_EQ(handedBack, (std::vector<std::string>{"hot 5000", "small 1"}));
  const auto stored = json::parse(base::files::readFile(jsonFile("list.json")).value_or("null"), nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["course"].size(), 1u) << "the older answer replaced the newer one";
}

// The loaders' lanes: with the pool held, the home page's answer and an
// enrolment list are in and still to be read. An answer for another name
// (a list that failed) is handed back at once; an elect's answer (refused
// with HTTP 500, so it needs no reading) waits for the enrolment list that
// came before it, and a failed fetch of the home page's name waits for the
// home page's answer; let go, they follow in the order they came.
TEST_F(AnswerCacheTest, AnAnswerWaitsOnlyForTheAnswersItsOrderDependsOn) {
  answer("recommend", {{"status", 1}, {"recommend_small", json::array()}});
  answer("user_course", {{"status", 1}, {"user_course", {{{"id", 5001}, {"course_id", 1001}}}}});
  answer("course!elective", {{"status", 0}}, 500);
  answer("course!list", {{"status", 0}}, 500);
  answer("notice!list", {{"status", 0}}, 500);
  std::vector<std::string> handedBack;
  auto requested = [&](size_t n) {
    return waitFor([&] { return server().requests().size() == n && net::HttpClient::shared().activeTransfers() == 0; });
  };
  testsupport::HeldPool held(app().ctx());
  ASSERT_TRUE(held.holding());
  hub().parseJsonData(device("recommend.do"), "recommend.json", false, jsontype::kRecommend,
                      [&](const std::optional<JsonList>&) { handedBack.push_back("home page"); });
  ASSERT_TRUE(requested(1));
  hub().parseJsonData(device("user_course.do"), "user_course_elective.json", false, jsontype::kUserCourse,
                      [&](const std::optional<JsonList>&) { handedBack.push_back("enrolments"); });
  ASSERT_TRUE(requested(2));
  hub().parseJsonData(device("course!elective.do"), "elective.json", false, jsontype::kWholeAnswer,
                      [&](const std::optional<JsonList>&) { handedBack.push_back("elect"); });
  ASSERT_TRUE(requested(3));
  hub().downloadJSONData(device("notice!list.do"), "recommend.json", false,
                         [&](bool) { handedBack.push_back("home page's name again"); });
  ASSERT_TRUE(requested(4));
  hub().downloadJSONData(device("course!list.do"), "course_12.json", false,
                         [&](bool) { handedBack.push_back("another list"); });
  ASSERT_TRUE(waitFor([&] { return !handedBack.empty(); }));
  app().loop().drain();
  EXPECT_EQ(handedBack, (std::vector<std::string>{"another list"}));
  held.release();
  ASSERT_TRUE(waitFor([&] { return handedBack.size() == 5; }));
  const auto at = [&](const std::string& name) { return std::find(handedBack.begin(), handedBack.end(), name); };
  EXPECT_LT(at("enrolments"), at("elect"));
  EXPECT_LT(at("home page"), at("home page's name again"));
}

TEST_F(AnswerCacheTest, AFetchTakesDownOnlyItsOwnSpinner) {
  answer("course!list", {{"status", 1}, {"course", json::array()}});
  auto& show = ShowManager::sharedManager();
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "answered");
    server().setControl("course!list", fail ? sample::Control{.dropAfterBytes = 0} : sample::Control{});
    // A text is up: the fetch's spinner is dropped, and the text stays.
    const ShowManager::Ticket text = show.showInfo("网络连接失败! ");
    load("course!list.do?subject_id=3", "course_3.json", jsontype::kCourse, true);
    EXPECT_TRUE(show.isShowing(text));
    app().loop().runFor(2.0);
    EXPECT_FALSE(show.hud);
  }
}

TEST_F(AnswerCacheTest, AListWaitsAsLongAsTheTimeOutSettingSays) {
  // One silent second is all any request waits here, a list's too.
  app().ctx().settings().set(base::Settings::kHttpTimeout, "1");
  answer("course!list", {{"status", 1}, {"course", {{{"id", 7}, {"course_name", "慢"}}}}});
  server().setControl("course!list", {.delaySeconds = 2.5});
  EXPECT_FALSE(load("course!list.do?subject_id=4", "course_4.json", jsontype::kCourse));
  // Given the time, it comes.
  app().ctx().settings().set(base::Settings::kHttpTimeout, "10");
  EXPECT_EQ(courseNames(load("course!list.do?subject_id=4", "course_4.json", jsontype::kCourse)),
            std::vector<std::string>{"慢"});
}

TEST_F(AnswerCacheTest, AStoredFailureStatusGivesNothingUntilAGoodAnswerReplacesIt) {
  answer("course!list", {{"status", 0}, {"message", "维护中"}});
  EXPECT_FALSE(load("course!list.do?subject_id=2", "course_2.json", jsontype::kCourse));
  EXPECT_TRUE(base::files::exists(jsonFile("course_2.json"))) << "stored although its status is 0";
  offline();
  EXPECT_FALSE(load("course!list.do?subject_id=2", "course_2.json", jsontype::kCourse));
  online();
  answer("course!list", {{"status", 1}, {"course", json::array()}});
  auto good = load("course!list.do?subject_id=2", "course_2.json", jsontype::kCourse);
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->empty());

  base::files::writeFileAtomically(jsonFile("broken.json"), "<html>");
  offline();
  base::log::Capture log;
  EXPECT_FALSE(load("x.do", "broken.json", jsontype::kCourse));
  EXPECT_TRUE(log.contains("json parse failed"));
}

TEST_F(AnswerCacheTest, TheCallerIsToldWhetherTheListIsThisRequestsAnswer) {
  using Origin = DataManager::AnswerOrigin;
  auto loadWithOrigin = [&](int64_t type) {
    bool done = false;
    std::pair<bool, Origin> result{false, Origin::None};
    hub().parseJsonData(device("course!list.do?subject_id=5"), "course_5.json", false, type,
                        [&](const std::optional<JsonList>& list, Origin origin) {
                          result = {list.has_value(), origin};
                          done = true;
                        });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return result;
  };
  offline();
  EXPECT_EQ(loadWithOrigin(jsontype::kCourse), std::make_pair(false, Origin::None)) << "nothing stored yet";
  online();
  answer("course!list", {{"status", 1}, {"course", {{{"id", 1}, {"course_name", "a"}}}}});
  EXPECT_EQ(loadWithOrigin(jsontype::kCourse), std::make_pair(true, Origin::Fresh));
  server().setControl("course!list", {.status = 500});
  EXPECT_EQ(loadWithOrigin(jsontype::kCourse), std::make_pair(true, Origin::Stored)) << "a failed request";
  offline();
  EXPECT_EQ(loadWithOrigin(jsontype::kCourse), std::make_pair(true, Origin::Stored)) << "offline";
  EXPECT_EQ(loadWithOrigin(jsontype::kWholeAnswer), std::make_pair(false, Origin::None))
      << "a whole answer is never an earlier one";
  online();
  server().clearControls();
  answer("course!list", {{"status", 0}});
  EXPECT_EQ(loadWithOrigin(jsontype::kCourse), std::make_pair(false, Origin::None)) << "a refused answer";
}

// A list that did not come and was never stored comes with what the
// member is told of it, by why it did not come; a stored copy or a list
// that came says nothing, and a refusal says the server's own words.
TEST_F(AnswerCacheTest, NoListComesWithWhyItDidNotCome) {
  using Origin = DataManager::AnswerOrigin;
  sample::Server gone;  // a port nobody listens on
  ASSERT_TRUE(gone.start());
  const std::string nobody = gone.baseUrl() + "/device/course!list.do?subject_id=9";
  gone.stop();
  const std::string here = device("course!list.do?subject_id=9");
  struct Told {
    bool list = false;
    Origin origin = Origin::None;
    std::string said = "?";
  };
  auto loadFrom = [&](const std::string& url, const std::string& file) {
    bool done = false;
    Told told;
    hub().parseJsonData(url, file, false, jsontype::kCourse,
                        [&](const std::optional<JsonList>& list, Origin origin, const std::string& said) {
                          told = {list.has_value(), origin, said};
                          done = true;
                        });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return told;
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;
    Origin origin;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"offline", [&] { offline(); }, here, Origin::None, "网络连接失败,暂无可显示的内容"},
      {"no answer in time",
       [&] {
         app().ctx().settings().set(base::Settings::kAnswerTimeout, "1");
         server().setControl("course!list", {.delaySeconds = 2.5});
       },
       here, Origin::None, "服务器响应超时,暂无可显示的内容"},
      {"no server", [] {}, nobody, Origin::None, "无法连接服务器,暂无可显示的内容"},
      {"error page", [&] { server().setControl("course!list", {.status = 500}); }, here, Origin::None,
       "加载失败,暂无可显示的内容"},
      {"cut", [&] { server().setControl("course!list", {.dropAfterBytes = 0}); }, here, Origin::None,
       "加载失败,暂无可显示的内容"},
      {"refused", [&] { answer("course!list", {{"status", 0}, {"message", "维护中"}}); }, here, Origin::Refused,
       "维护中"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    online();
    server().clearControls();
    c.arrange();
    const Told told = loadFrom(c.url, "never_" + std::to_string(++n) + ".json");
    EXPECT_FALSE(told.list);
    EXPECT_EQ(told.origin, c.origin);
    EXPECT_EQ(told.said, c.said);
  }
  online();
  server().clearControls();
  answer("course!list", {{"status", 1}, {"course", {{{"id", 1}, {"course_name", "a"}}}}});
  Told fresh = loadFrom(here, "kept.json");
  EXPECT_TRUE(fresh.list);
  EXPECT_EQ(fresh.said, "");
  offline();
  Told stored = loadFrom(here, "kept.json");
  EXPECT_EQ(stored.origin, Origin::Stored);
  EXPECT_EQ(stored.said, "") << "a stored copy shows without a word";
}

TEST_F(AnswerCacheTest, ElectingActsOnlyOnTheAnswerToThatVeryRequest) {
  // A refusal is handed over whole, its status untested.
  answer("course!elective", {{"status", 0}, {"message", "已选过该课程"}});
  auto refused = load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer);
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->size(), 1u);
  EXPECT_EQ((*jsonlist::at<json>(*refused, 0))["message"], "已选过该课程");

  // An earlier success stays stored, but a failed or offline request must
  // not report it again.
  answer("course!elective", {{"status", 1}, {"user_course_id", 777}});
  ASSERT_TRUE(load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer));
  ASSERT_TRUE(base::files::exists(jsonFile("elective.json")));
  // A whole answer that came without gzip reaches the screen all the same,
  // and is not stored.
  answer("course!elective", {{"status", 1}, {"user_course_id", 888}});
  server().setControl("course!elective", {.plain = true});
  auto plain = load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*jsonlist::at<json>(*plain, 0))["user_course_id"], 888);
  EXPECT_EQ(json::parse(base::files::readFile(jsonFile("elective.json")).value_or("{}"))["user_course_id"], 777);
  server().setControl("course!elective", {.status = 500});
  EXPECT_FALSE(load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer));
  server().setControl("course!elective", {.dropAfterBytes = 3});
  EXPECT_FALSE(load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer));
  offline();
  EXPECT_FALSE(load("course!elective.do?user_id=10001&course_id=1001", "elective.json", jsontype::kWholeAnswer));
}

// Electing, unelecting and the push tags' registration ask the server to
// act. One that the server took, then closed its kept-alive connection on
// without an answer, fails and is never sent again by itself.
TEST_F(AnswerCacheTest, AnActionTheServerTookButNeverAnsweredWentOutOnce) {
  struct Case {
    const char* action;
    const char* query;
    const char* file;
    int64_t type;
  };
  for (const Case& c : {Case{"course!elective", "course!elective.do?user_id=10001&course_id=1002", "elective.json",
                             jsontype::kWholeAnswer},
                        Case{"course!unelective", "course!unelective.do?user_id=10001&user_course_id=8201",
                             "unelective.json", jsontype::kWholeAnswer},
                        Case{"notice!register", "notice!register.do?user_id=10001", "notice_register.json",
                             jsontype::kPushTags}}) {
    SCOPED_TRACE(c.action);
    server().setControl(c.action, {.actThenCut = true});
    testsupport::keepConnectionsAlive(app());
    server().clearRequests();
    EXPECT_FALSE(load(c.query, c.file, c.type));
    EXPECT_EQ(server().requestsFor(c.action).size(), 1u);
  }
}

TEST_F(AnswerCacheTest, CacheNamesFromOutsideStayInsideTheJsonFolder) {
  answer("teacher!course", {{"status", 1}, {"course", json::array()}});
  base::log::Capture log;
  // The answer shows, as it came; nothing is written outside the folder.
  EXPECT_TRUE(load("teacher!course.do?teacher_id=x", "../escape.json", jsontype::kCourse));
  EXPECT_TRUE(log.contains("refused cache file name: ../escape.json"));
  EXPECT_FALSE(base::files::exists(base::files::join(userFolder(), "escape.json")));
  offline();
  EXPECT_FALSE(load("teacher!course.do?teacher_id=x", "../escape.json", jsontype::kCourse)) << "nor read from there";
  online();
  // A name with a folder inside the json folder is fine.
  EXPECT_TRUE(load("teacher!course.do?teacher_id=x", "subject/5.json", jsontype::kCourse));
  EXPECT_TRUE(base::files::exists(jsonFile("subject/5.json")));
}

// --- mapping ------------------------------------------------------------------

TEST_F(AnswerCacheTest, TeachersComeInGroupsOfThree) {
  json teachers = json::array();
  for (int i = 0; i < 5; ++i)
    teachers.push_back({{"id", i + 1}, {"teacher_name", "外" + std::to_string(i)}, {"teacher_type", "院外"}});
  teachers.push_back({{"id", 9}, {"teacher_name", "Berg"}, {"teacher_type", "国外"}});
  teachers.push_back({{"id", 10}, {"teacher_name", "other"}, {"teacher_type", "院外 "}});  // not an exact group
  auto list = hub().getTeacher({{"teacher", teachers}});
  ASSERT_EQ(list.size(), 6u);
  std::vector<std::string> names;
  for (auto& t : list) names.push_back(t->teacher_name);
  EXPECT_EQ(names, (std::vector<std::string>{"外0", "外1", "外2", "Berg", "", ""}));
  EXPECT_TRUE(list[0]->isFirst);
  EXPECT_FALSE(list[1]->isFirst);
  EXPECT_TRUE(list[3]->isFirst);
  EXPECT_TRUE(list[3]->isSelect);
  EXPECT_FALSE(list[4]->isSelect);
  EXPECT_TRUE(hub().getTeacher({{"teacher", json::array()}}).empty());
  EXPECT_TRUE(hub().getTeacher(json::object()).empty());

  // Type 6: four members, the teachers third.
  auto recommend = hub().getDownloadArray({{"recommend_big", {{{"type", 1}}}},
                                           {"recommend_small", json::array()},
                                           {"recommend_teacher", {{"teacher", teachers}}},
                                           {"category", {{{"category_name", "综合"}}, {{"category_name", "法治"}}}}},
                                          jsontype::kRecommend);
  ASSERT_EQ(recommend.size(), 4u);
  EXPECT_EQ(jsonlist::at<JsonList>(recommend, 0)->size(), 1u);
  EXPECT_EQ(jsonlist::at<JsonList>(recommend, 1)->size(), 0u);
  EXPECT_EQ(jsonlist::all<std::shared_ptr<Teacher>>(*jsonlist::at<JsonList>(recommend, 2)).size(), 6u);
  EXPECT_EQ(jsonlist::at<JsonList>(recommend, 3)->size(), 2u);
}

TEST_F(AnswerCacheTest, MappingByAnswerType) {
  auto mapped = [&](int64_t type, const json& answer) { return hub().getDownloadArray(answer, type); };

  // 1: the comments, then the user's own (none when the object is empty).
  auto comments = mapped(1, {{"comment", {{{"id", 1}, {"comment", "好"}}}}, {"mycomment", json::object()}});
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Comment>>(*jsonlist::at<JsonList>(comments, 0), 0))->comment, "好");
  EXPECT_TRUE(jsonlist::at<JsonList>(comments, 1)->empty());
  auto mine = mapped(1, {{"comment", json::array()}, {"mycomment", {{"id", 5}, {"score", 4}}}});
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Comment>>(*jsonlist::at<JsonList>(mine, 1), 0))->score, 4);

  // 3: the categories of the first group only.
  auto categories = mapped(3, {{"category_group", {{{"category", {{{"id", 11}, {"name", "公文"}}}}},
                                                   {{"category", {{{"id", 12}}}}}}}});
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<CourseCategory>>(categories, 0))->name, "公文");
  EXPECT_TRUE(mapped(3, {{"category_group", json::array()}}).empty());

  // 7 and 12: enrolments, with the enrolment id from "id".
  auto mineCourses = mapped(7, {{"user_course", {{{"id", 12}, {"course_id", 1001}}}}});
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Course>>(mineCourses, 0))->user_course_id, "12");
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Course>>(mineCourses, 0))->courseID, 1001);
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Course>>(mapped(12, {{"user_course", {{{"id", 3}, {"course_id", 1001}}}}}), 0))
                ->user_course_id,
            "3");

  // 10 and 11: the user's own classes read "class_exam", all classes "sign_verify".
  json clazz = {{"id", 801}, {"class_exam", "exam"}, {"sign_verify", 2}};
  auto own = *jsonlist::at<std::shared_ptr<UserClazz>>(mapped(10, {{"user_class", {clazz}}}), 0);
  auto all = *jsonlist::at<std::shared_ptr<UserClazz>>(mapped(11, {{"class", {clazz}}}), 0);
  EXPECT_EQ(own->classExam, "exam");
  EXPECT_EQ(own->signVerify, 0);
  EXPECT_EQ(all->signVerify, 2);

  // 13: the chat, then "delete_chat" unchanged ("" when absent).
  auto chat = mapped(13, {{"chat", {{{"id", 7}}}}, {"delete_chat", {1, 2}}});
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Chat>>(*jsonlist::at<JsonList>(chat, 0), 0))->ID, 7);
  EXPECT_EQ(*jsonlist::at<json>(chat, 1), json({1, 2}));
  EXPECT_EQ(*jsonlist::at<json>(mapped(13, {{"chat", json::array()}}), 1), "");

  // 15: nothing without photos and deletions; otherwise one dictionary.
  EXPECT_TRUE(mapped(15, {{"photo", json::array()}, {"delete_photo", json::array()}}).empty());
  auto page = mapped(15, {{"photo", {{{"id", 1}, {"url", "/p/a.jpg"}}}}, {"delete_photo", json::array()}});
  ASSERT_EQ(page.size(), 1u);
  auto& dict = *jsonlist::at<JsonDictionary>(page, 0);
  EXPECT_EQ(dict.count("1"), 1u);
  EXPECT_EQ(dict.count("2"), 0u);
  auto deletions = mapped(15, {{"photo", json::array()}, {"delete_photo", {5}}});
  EXPECT_EQ(std::any_cast<json>(jsonlist::at<JsonDictionary>(deletions, 0)->at("2")), json({5}));

  // 18, 23, 24, 25: models; 4, 14, 19, 20, 22: the elements themselves.
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Photo>>(mapped(18, {{"photo", {{{"id", 3}}}}}), 0))->ID, 3);
  EXPECT_EQ((*jsonlist::at<std::shared_ptr<Discuss>>(mapped(23, {{"discuss", {{{"id", 61}}}}}), 0))->ID, "61");
  for (int64_t type : {24, 25})
    EXPECT_EQ((*jsonlist::at<std::shared_ptr<Thread>>(mapped(type, {{"thread", {{{"id", 6101}, {"reply_count", 3}}}}}), 0))->replyCount,
              "3");
  const std::vector<std::pair<int64_t, const char*>> plain = {{4, "subject"}, {14, "users"}, {19, "channel"},
                                                              {22, "teacher"}};
  for (auto [type, key] : plain) {
    auto list = mapped(type, {{key, {{{"id", 1}, {"name", "one"}}, {{"id", 2}}}}});
    ASSERT_EQ(list.size(), 2u) << type;
    EXPECT_EQ(*jsonlist::at<json>(list, 0), json({{"id", 1}, {"name", "one"}})) << type;
  }
  auto tags = mapped(20, {{"uuid", {"one", "two"}}});
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(*jsonlist::at<json>(tags, 1), "two");

  // 8, 21, 26: the whole answer; 0, 5, 9, 16, 17 and above 26: nothing.
  for (int64_t type : {8, 21, 26}) EXPECT_EQ((*jsonlist::at<json>(mapped(type, {{"status", 1}, {"x", 2}}), 0))["x"], 2);
  for (int64_t type : {0, 5, 9, 16, 17, 27, 100}) EXPECT_TRUE(mapped(type, {{"course", {{{"id", 1}}}}}).empty()) << type;
}

// Every list keeps the members whose ids have the form the client reads
// them in, and each kept member's id reaches the next request: a number id
// as its digits, a text id as the server gave it. A number id (a course's,
// a comment's, a photo's) must be a whole number above 0, as a number or a
// text that is that number whole (" 1004", "+1004", "1004.0"); a text id (a
// class's, a channel's, a teacher's, a board's, a thread's) any text that
// is not empty, whatever characters it holds, never a boolean; an
// enrolment may lack its own id, or carry a value that is none (a boolean,
// an object, an array): it is kept, reads "-1" and names nothing; a list
// shown without ids (the home page's subject tiles, a class's members, the
// banners, a thread's replies) keeps every member. A member without a
// usable id is left out, and the list says once how many it left out. Each
// list comes through the real loader from the sample server, and so does
// the request made from each kept member's id.
TEST_F(AnswerCacheTest, EachListKeepsTheMembersWhoseIdsHaveTheirForm) {
  using Names = std::vector<std::string>;
  enum class Form { Number, Text, OptionalText };
  struct Key {
    const char* key;
    Form form;
    // The id the kept member hands on, as the screens read it, and the
    // request they put it into (action and parameter).
    std::function<std::string(const std::any& member)> idOf;
    const char* nextAction;
    const char* nextParam;
  };
  struct Case {
    std::string action;
    int64_t type;
    std::vector<Key> keys;  // none: the list is shown without ids
    const char* nameKey;    // what tells the members apart
    std::function<json(const json& members)> answerOf;
    // The kept members, in order.
    std::function<JsonList(const JsonList&)> membersOf;
  };
  auto listUnder = [](const char* key) {
    return [key](const json& members) { return json{{"status", 1}, {key, members}}; };
  };
  auto whole = [](const JsonList& list) { return list; };
  // Comments and chat messages: the models are the answer's first part.
  auto firstPart = [](const JsonList& list) { return list.empty() ? JsonList{} : std::any_cast<JsonList>(list[0]); };
  auto tiles = [](size_t part, const char* tileKey) {
    return [part, tileKey](const JsonList& list) {
      JsonList out;
      for (const auto& group : jsonlist::all<std::shared_ptr<const json>>(std::any_cast<JsonList>(list.at(part))))
        for (const json& tile : group->at(tileKey)) out.emplace_back(tile);
      return out;
    };
  };
  auto nameOf = [](const char* nameKey) {
    return [nameKey](const std::any& m) -> std::string {
      if (auto* e = std::any_cast<json>(&m)) return e->is_object() ? e->value(nameKey, std::string()) : e->dump();
      if (auto* c = std::any_cast<std::shared_ptr<Course>>(&m)) return (*c)->courseName;
      if (auto* c = std::any_cast<std::shared_ptr<UserClazz>>(&m)) return (*c)->className;
      if (auto* c = std::any_cast<std::shared_ptr<Comment>>(&m)) return (*c)->comment;
      if (auto* t = std::any_cast<std::shared_ptr<Thread>>(&m)) return (*t)->topic;
      if (auto* p = std::any_cast<std::shared_ptr<Photo>>(&m)) return (*p)->title;
      if (auto* c = std::any_cast<std::shared_ptr<Chat>>(&m)) return (*c)->content;
      if (auto* d = std::any_cast<std::shared_ptr<Discuss>>(&m)) return (*d)->name;
      if (auto* c = std::any_cast<std::shared_ptr<CourseCategory>>(&m)) return (*c)->name;
      return "?";
    };
  };
  auto course = [](const std::any& m) { return std::any_cast<std::shared_ptr<Course>>(m); };
  // A list handed on as its members: a text id as it came, a number id as
  // the screens read it.
  auto elementID = [](const char* key) {
    return [key](const std::any& m) { return modelfields::textField(std::any_cast<json>(m), key); };
  };
  auto elementNumber = [](const char* key) {
    return [key](const std::any& m) { return modelfields::numberIDText(std::any_cast<json>(m), key); };
  };
  const Key courseID{"id", Form::Number, [&](const std::any& m) { return std::to_string(course(m)->courseID); },
                     "course", "course_id"};
  const Key enrolledCourse{"course_id", Form::Number,
                           [&](const std::any& m) { return std::to_string(course(m)->courseID); }, "course!elective",
                           "course_id"};
  const Key enrolment{"id", Form::OptionalText, [&](const std::any& m) { return course(m)->user_course_id; },
                      "course!unelective", "user_course_id"};
  const Key classID{"id", Form::Text,
                    [](const std::any& m) { return std::any_cast<std::shared_ptr<UserClazz>>(m)->classID; },
                    "clazz!course", "class_id"};
  const Key threadID{"id", Form::Text, [](const std::any& m) { return std::any_cast<std::shared_ptr<Thread>>(m)->ID; },
                     "discuss!reply", "thread_id"};
  const Key photoID{"id", Form::Number,
                    [](const std::any& m) { return std::to_string(std::any_cast<std::shared_ptr<Photo>>(m)->ID); },
                    "photo!zan", "photo_id"};
  const std::vector<Case> cases = {
      {"course!list", jsontype::kCourse, {courseID}, "course_name", listUnder("course"), whole},
      {"user_course", jsontype::kUserCourse, {enrolledCourse, enrolment}, "course_name", listUnder("user_course"), whole},
      {"clazz!course", jsontype::kClassCourse, {enrolledCourse, enrolment}, "course_name", listUnder("user_course"),
       whole},
      {"user_class", jsontype::kUserClass, {classID}, "class_name", listUnder("user_class"), whole},
      {"clazz", jsontype::kClass, {classID}, "class_name", listUnder("class"), whole},
      {"comment!list", jsontype::kComment,
       {{"id", Form::Number,
         [](const std::any& m) { return std::to_string(std::any_cast<std::shared_ptr<Comment>>(m)->ID); },
         "comment!list", "comment_id"}},
       "comment",
       [](const json& members) { return json{{"status", 1}, {"comment", members}, {"mycomment", json::object()}}; },
       firstPart},
      {"discuss!thread", jsontype::kThread, {threadID}, "topic", listUnder("thread"), whole},
      {"discuss!reply", jsontype::kReply, {}, "topic", listUnder("thread"), whole},
      {"photo", jsontype::kPhotoPage, {photoID}, "title", listUnder("photo"),
       [](const JsonList& list) {
         if (list.empty()) return JsonList{};
         const auto& page = std::any_cast<const JsonDictionary&>(list[0]);
         return page.count("1") ? std::any_cast<JsonList>(page.at("1")) : JsonList{};
       }},
      {"photo!zancount", jsontype::kPhotoPraise, {photoID}, "title", listUnder("photo"), whole},
      {"chat", jsontype::kChat,
       {{"id", Form::Number,
         [](const std::any& m) { return std::to_string(std::any_cast<std::shared_ptr<Chat>>(m)->ID); }, "chat",
         "id"}},
       "content", listUnder("chat"), firstPart},
      {"discuss!list", jsontype::kDiscuss,
       {{"id", Form::Text, [](const std::any& m) { return std::any_cast<std::shared_ptr<Discuss>>(m)->ID; },
         "discuss!thread", "relation_id"}},
       "name", listUnder("discuss"), whole},
      {"category", jsontype::kCategory,
       {{"id", Form::Number,
         [](const std::any& m) { return std::to_string(std::any_cast<std::shared_ptr<CourseCategory>>(m)->ID); },
         "subject", "category_id"}},
       "name",
       [](const json& members) {
         return json{{"status", 1}, {"category_group", {{{"id", 1}, {"category", members}}}}};
       },
       whole},
      {"subject", jsontype::kSubject, {{"id", Form::Number, elementNumber("id"), "course!list", "subject_id"}}, "name",
       listUnder("subject"), whole},
      {"channel", jsontype::kChannel, {{"id", Form::Text, elementID("id"), "channel!course", "channel_id"}}, "name",
       listUnder("channel"), whole},
      {"teacher", jsontype::kTeacher, {{"id", Form::Text, elementID("id"), "teacher!course", "teacher_id"}}, "name",
       listUnder("teacher"), whole},
      {"recommend", jsontype::kRecommend,
       {{"course_id", Form::Number, elementNumber("course_id"), "course", "course_id"}},
       "name",
       [](const json& members) {
         return json{{"status", 1}, {"recommend_small", {{{"category_name", "最新课程"}, {"course", members}}}}};
       },
       tiles(1, "course")},
      // Shown without ids: every member, whatever id it carries or lacks.
      {"recommend", jsontype::kRecommend, {}, "name",
       [](const json& members) {
         return json{{"status", 1}, {"category", {{{"category_name", "综合"}, {"subject", members}}}}};
       },
       tiles(3, "subject")},
      {"recommend", jsontype::kRecommend, {}, "name",
       [](const json& members) { return json{{"status", 1}, {"recommend_big", members}}; },
       [](const JsonList& list) { return std::any_cast<JsonList>(list.at(0)); }},
      {"clazz!user", jsontype::kClassUsers, {}, "name", listUnder("users"), whole},
  };
  const json text = "uc 82/01&x=甲%31";  // a text id with characters a query must encode
  // Numbers as the server may write them, each read as 1004.
  const std::vector<json> numberForms = {" 1004", "+1004", "1004.0", "001004", 1004.0};
  const std::vector<json> badNumbers = {nullptr, "", 0, -3, "0", "-1004", "12abc", "12.5", "1e3", "12 ", ".5", "+",
                                        "uc8201", 1.5, true, json::object(),
                                        "9223372036854775808", json(uint64_t{9223372036854775808u})};  // past 64 bits
  const std::vector<json> badTexts = {nullptr, "", true, false, json::object(), json::array()};
  // An id a member may lack: kept when it is missing, null, empty or no text
  // id at all (a boolean would read "1" and name another enrolment).
  const std::vector<json> lackingTexts = {nullptr, "", true, false, json::object(), json::array()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " (type " + std::to_string(c.type) + ")");
    // Every id as a number, then every id as a text of digits, then (for
    // each text key) that key's id as a text of other characters; then one
    // member per key with that key missing, then one per key and bad value.
    json members = json::array();
    Names kept;
    std::vector<std::vector<std::string>> handedOn;  // per kept member, per key
    auto member = [&](const std::string& name, bool digits, const char* key, const json* value) {
      json m = {{c.nameKey, name}};
      const long long n = 1000 + static_cast<long long>(members.size());
      for (const Key& k : c.keys) m[k.key] = digits ? json(std::to_string(n)) : json(n);
      if (key) {
        if (value)
          m[key] = *value;
        else
          m.erase(key);
      }
      members.push_back(m);
      return m;
    };
    // What a kept member hands on under each key: a number id as its digits
    // (each of numberForms is 1004), a text id as it came, a lacking
    // enrolment id as "-1".
    auto keep = [&](const json& m) {
      kept.push_back(m[c.nameKey]);
      std::vector<std::string> ids;
      for (const Key& k : c.keys) {
        auto it = m.find(k.key);
        const bool lacking = it == m.end() || it->is_null() || *it == "" || it->is_boolean() || it->is_structured();
        if (k.form == Form::OptionalText && lacking)
          ids.push_back("-1");
        else if (k.form == Form::Number)
          ids.push_back(std::count(numberForms.begin(), numberForms.end(), *it)
                            ? "1004"
                            : std::to_string(it->is_string() ? std::stoll(it->get<std::string>()) : it->get<long long>()));
        else
          ids.push_back(it->is_string() ? it->get<std::string>() : it->dump());
      }
      handedOn.push_back(ids);
    };
    if (c.keys.empty()) {
      // A list shown without ids: every member, with an id of either form,
      // without one or with a null one.
      for (json m : {json{{"id", 7}}, json{{"id", "uc8201"}}, json::object(), json{{"id", nullptr}}}) {
        m[c.nameKey] = "员" + std::to_string(members.size());
        members.push_back(m);
        kept.push_back(m[c.nameKey]);
      }
    } else {
      keep(member("甲", false, nullptr, nullptr));
      keep(member("乙", true, nullptr, nullptr));
      for (const Key& k : c.keys) {
        if (k.form == Form::Number)
          for (const json& value : numberForms) keep(member(std::string("数") + k.key + value.dump(), false, k.key, &value));
        else
          keep(member(std::string("文") + k.key, false, k.key, &text));
        if (k.form == Form::OptionalText) {
          keep(member(std::string("缺") + k.key, false, k.key, nullptr));
          for (const json& value : lackingTexts) keep(member(std::string("空") + k.key + value.dump(), false, k.key, &value));
        }
      }
      for (const Key& k : c.keys) {
        if (k.form != Form::OptionalText) member(std::string("缺") + k.key, false, k.key, nullptr);
        if (k.form == Form::OptionalText) continue;  // never left out
        for (const json& value : k.form == Form::Number ? badNumbers : badTexts)
          member(std::string("坏") + k.key + value.dump(), false, k.key, &value);
      }
    }
    server().handle(c.action, [answer = c.answerOf(members)](const sample::RecordedRequest&) {
      return sample::jsonValueResponse(answer);
    });
    base::log::Capture log;
    auto list = load(c.action + ".do?user_id=10001", "ids.json", c.type);
    ASSERT_TRUE(list);
    const JsonList shown = c.membersOf(*list);
    Names names;
    for (const std::any& m : shown) names.push_back(nameOf(c.nameKey)(m));
    EXPECT_EQ(names, kept);
    const size_t leftOut = members.size() - kept.size();
    size_t lines = 0;
    for (const std::string& line : log.lines()) lines += line.find("left out") != std::string::npos;
    EXPECT_EQ(lines, leftOut ? 1u : 0u) << "one line per list that left members out";
    if (leftOut)
      EXPECT_TRUE(log.contains("left out " + std::to_string(leftOut) + " of " + std::to_string(members.size())));

    // Each kept member's ids reach the next request as the server gave them.
    if (shown.size() != kept.size()) continue;  // told above
    for (size_t i = 0; i < handedOn.size(); ++i)
      for (size_t k = 0; k < c.keys.size(); ++k) {
        const Key& key = c.keys[k];
        const std::string id = key.idOf(shown[i]);
        const std::string expected = handedOn[i][k];
        EXPECT_EQ(id, expected) << names[i] << " " << key.key;
        if (expected == "-1") continue;  // no enrolment id: the screens ask for nothing by it
        server().handle(key.nextAction, [](const sample::RecordedRequest&) {
          return sample::jsonValueResponse({{"status", 1}});
        });
        server().clearRequests();
        bool done = false;
        hub().parseJsonData(::device::address(key.nextAction, {{"user_id", "10001"}, {key.nextParam, id}}),
                            "next.json", false, jsontype::kWholeAnswer,
                            [&done](const std::optional<JsonList>&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        auto sent = server().requestsFor(key.nextAction);
        ASSERT_EQ(sent.size(), 1u) << key.nextAction;
        EXPECT_EQ(sent[0].param(key.nextParam), expected) << key.nextAction;
        EXPECT_EQ(sent[0].param("user_id"), "10001") << "nothing of the id spills into another parameter";
      }
  }
}

// Every list call of the sample server, through the loader, maps to
// something: the demo data and the mapping agree.
TEST_F(AnswerCacheTest, TheDemoServersListsMap) {
  struct Case {
    std::string call;
    int64_t type;
    size_t atLeast;
  };
  const std::vector<Case> cases = {
      {"comment!list.do?course_id=1001&user_id=10001&comment_id=0", 1, 2},
      {"course.do?course_id=1001", 2, 1},
      {"course!list.do?user_id=10001&subject_id=12", 2, 2},
      {"channel!hot.do?user_id=10001", 2, 5},
      {"channel!course.do?user_id=10001&channel_id=3", 2, 3},
      {"channel!newCourse.do?user_id=10001&type=2&date=2025-9", 2, 1},
      {"course!assign.do?user_id=10002", 2, 2},
      {"teacher!course.do?teacher_id=301&user_id=10001", 2, 1},
      {"search.do?user_id=10001&keyword=政府", 2, 1},
      {"course!year.do?user_id=10001&year=2025", 2, 3},
      {"course!type.do?user_id=10001&type=2", 2, 2},
      {"category.do?user_id=10001", 3, 5},
      {"subject.do?user_id=10001&category_id=21", 4, 1},
      {"subject!microcourse.do?user_id=10001", 4, 1},
      {"recommend.do?user_id=10001&device=1", 6, 4},
      {"user_course.do?user_id=10001&course_type=1", 7, 2},
      {"course!elective.do?user_id=10001&course_id=1005", 8, 1},
      {"user_class.do?user_id=10001", 10, 1},
      {"clazz.do?user_id=10001", 11, 2},
      {"clazz!course.do?user_id=10001&class_id=801", 12, 2},
      {"chat.do?relation_id=801", 13, 2},
      {"clazz!user.do?class_id=801", 14, 2},
      {"photo.do?relation_id=801", 15, 1},
      {"photo!zancount.do?relation_id=801", 18, 2},
      {"channel.do?channel_type=1", 19, 2},
      {"user_record.do?user_id=10001&year=2025", 21, 1},
      {"teacher.do", 22, 5},
      {"discuss!list.do", 23, 2},
      {"discuss!thread.do?relation_id=61", 24, 1},
      {"pdf.do?name=rules", 26, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto list = load(c.call, "demo_" + std::to_string(i) + ".json", c.type);
    ASSERT_TRUE(list) << c.call;
    EXPECT_GE(list->size(), c.atLeast) << c.call;
  }
  // Electing stored a new enrolment: the user's list now has it.
  auto mineNow = load("user_course!all.do?user_id=10001", "all.json", jsontype::kUserCourse);
  bool found = false;
  for (auto& course : jsonlist::all<std::shared_ptr<Course>>(*mineNow)) found = found || course->courseID == 1005;
  EXPECT_TRUE(found);
}

// A cache file is named by the id a list is for; an id too long for one
// file name once encoded is named by its digest, so its list is kept and
// read back offline like any other.
TEST_F(AnswerCacheTest, AListForAnIdTooLongForAFileNameIsKeptUnderItsDigest) {
  std::string cjk30;
  for (int i = 0; i < 30; ++i) cjk30 += "讲";
  const std::string other = cjk30.substr(3) + "师";
  struct Case {
    std::string id;
    std::string part;  // "": a digest
  };
  for (const Case& c : {Case{"12", "12"}, Case{"t/7", "t%2F7"}, Case{"a/../b", "a%2F..%2Fb"}, Case{cjk30, ""},
                        Case{other, ""}}) {
    const std::string part = ::device::fileNamePart(c.id);
    if (!c.part.empty()) {
      EXPECT_EQ(part, c.part);
      continue;
    }
    EXPECT_EQ(part.size(), 66u) << part;
    EXPECT_EQ(part.substr(0, 2), "%-");
    EXPECT_TRUE(base::files::isSafeComponent("discuss_thread_" + part + ".json"));
  }
  EXPECT_NE(::device::fileNamePart(cjk30), ::device::fileNamePart(other)) << "one name per id";
  EXPECT_EQ(::device::fileNamePart(cjk30), ::device::fileNamePart(cjk30));

  answer("teacher!course", {{"status", 1}, {"course", {{{"id", 1001}, {"course_name", "长名讲师的课"}}}}});
  const std::string file = "teacher_" + ::device::fileNamePart(cjk30) + ".json";
  const std::string url = "teacher!course.do?teacher_id=" + base::strings::encodeQueryValue(cjk30);
  EXPECT_EQ(courseNames(load(url, file, jsontype::kCourse)), std::vector<std::string>{"长名讲师的课"});
  EXPECT_TRUE(base::files::exists(jsonFile(file)));
  offline();
  EXPECT_EQ(courseNames(load(url, file, jsontype::kCourse)), std::vector<std::string>{"长名讲师的课"});
}

// The loaders with the user's home on a small disk of its own.
class AnswerCacheDiskTest : public testsupport::HomeOnSmallDisk<AnswerCacheTest> {};

// An answer that came but cannot be written (a full disk, a name the file
// system takes no longer) is still this request's answer: every loader
// shows it as it came, and the answer stored before stays for offline reads.
TEST_F(AnswerCacheDiskTest, AnAnswerThatCannotBeWrittenIsShownAsItCame) {
  // Each loader: its answer of one named thing, and what the loader shows.
  struct Loader {
    const char* name;
    std::function<void(const std::string& thing)> answer;
    std::function<std::vector<std::string>(const std::string& file)> shown;
    bool namedByCaller;  // the caller names its cache file
  };
  using Origin = DataManager::AnswerOrigin;
  auto listed = [this](const char* action, const char* query, int64_t type, auto names) {
    return [this, action, query, type, names](const std::string& file) {
      std::vector<std::string> out;
      bool done = false;
      hub().parseJsonData(device(std::string(action) + ".do?" + query), file, true, type,
                          [&](const std::optional<JsonList>& list, Origin origin) {
                            if (list) out = names(*list);
                            if (list && origin != Origin::Stored) out.push_back(origin == Origin::Fresh ? "(fresh)" : "(?)");
                            done = true;
                          });
      EXPECT_TRUE(waitFor([&] { return done; }));
      return out;
    };
  };
  auto courses = [](const JsonList& list) {
    std::vector<std::string> out;
    for (auto& c : jsonlist::all<std::shared_ptr<Course>>(list)) out.push_back(c->courseName);
    return out;
  };
  auto chats = [](const JsonList& list) {
    std::vector<std::string> out;
    if (auto* page = jsonlist::at<JsonList>(list, 0))
      for (auto& c : jsonlist::all<std::shared_ptr<Chat>>(*page)) out.push_back(c->content);
    return out;
  };
  const std::vector<Loader> loaders = {
      {"course list",
       [this](const std::string& thing) {
         answer("course!list", {{"status", 1}, {"course", {{{"id", 1001}, {"course_name", thing}}}}});
       },
       listed("course!list", "user_id=10001&subject_id=12", jsontype::kCourse, courses), true},
      {"chat page",
       [this](const std::string& thing) {
         answer("chat", {{"status", 1}, {"chat", {{{"id", 7001}, {"content", thing}}}}, {"delete_chat", json::array()}});
       },
       listed("chat", "relation_id=801&id=0&count=20&type=2", jsontype::kChat, chats), true},
      {"enrolments",
       [this](const std::string& thing) {
         answer("user_course!all", {{"status", 1},
                                    {"user_course", {{{"id", "8201"}, {"course_id", 1001}, {"course_name", thing}}}}});
       },
       [this](const std::string&) {
         std::vector<std::string> out;
         bool done = false;
         auto loader = std::make_shared<UserModel>(device("user_course!all.do?user_id=10001"));
         // Offline the stored list is read as its callers read it.
         auto stored = [&](const net::HttpError*) {
           loader->getLocalDataWithSuccessBlock(
               [&](const std::vector<std::shared_ptr<Course>>& list) {
                 for (auto& c : list) out.push_back(c->courseName);
               },
               {});
           done = true;
         };
         loader->doGetUserCourse(
             [&](const std::vector<std::shared_ptr<Course>>& list, bool fresh) {
               for (auto& c : list) out.push_back(c->courseName);
               if (fresh) out.push_back("(fresh)");
               done = true;
             },
             stored);
         EXPECT_TRUE(waitFor([&] { return done; }));
         return out;
       },
       false},
  };
  const std::string tooLong = std::string(300, 'n') + ".json";
  for (const Loader& loader : loaders)
    for (const bool full : {true, false}) {
      if (!full && !loader.namedByCaller) continue;
      SCOPED_TRACE(std::string(loader.name) + (full ? ", full disk" : ", name too long"));
      online();
      const std::string file = full ? std::string("list.json") : tooLong;
      loader.answer("旧");
      ASSERT_EQ(loader.shown("list.json"), (std::vector<std::string>{"旧", "(fresh)"}));
      // The copy it replaced lets its room go on the pool: the disk is
      // filled once it has.
      waitForNetwork();
      if (full) ASSERT_TRUE(disk.fill());
      loader.answer("新");
      EXPECT_EQ(loader.shown(file), (std::vector<std::string>{"新", "(fresh)"})) << "the answer that came";
      EXPECT_FALSE(ShowManager::sharedManager().hud) << "the spinner is down";
      offline();
      EXPECT_EQ(loader.shown("list.json"), std::vector<std::string>{"旧"}) << "the answer stored before stays";
      disk.unfill();
    }
}

}  // namespace
