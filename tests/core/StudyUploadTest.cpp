// The study-record upload: the enciphered record the server receives (read
// back with openssl, jq and md5sum), the progress written from the answer,
// the counters taken down by what was sent, and every way it can fail.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

#include "core/model/Login.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "tests/core/DbTestSupport.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace {

using hubtest::HubTest;
using hubtest::quoted;
using testsupport::runCommand;
using json = nlohmann::json;

class StudyUploadTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    ASSERT_TRUE(exec("insert into scorm (course_id, sco_id, course_sco_id, sco_name, sco_url, type) values "
                     "(1001, 'sco1', '1001_sco1', '第一节', 'sco1/index.htm', '2'),"
                     "(1001, 'sco2', '1001_sco2', '第二节', 'sco2/index.htm', '2'),"
                     "(1002, 'sco3', '1002_sco3', '导论', 'sco3/index.htm', '2')"));
    ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id, progress) values "
                     "(1001, '5001', 0.35), (1002, '5002', 0)"));
    // Input order: a lesson of 5001, one of 5002, the second lesson of 5001.
    ASSERT_TRUE(exec("insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time, "
                     "lesson_location, last_learn_time) values "
                     "('1001_sco1', '5001', 2, 540, 30, '2026-01-05 10:00:00'),"
                     "('1002_sco3', '5002', 3, 300, 5, '2026-01-05 11:00:00'),"
                     "('1001_sco2', '5001', 1, 60, 10, '2026-01-05 12:00:00')"));
  }

  std::string key() { return app().ctx().settings().cipherKey(); }
  std::string word() { return app().ctx().settings().digestWord(); }

  // The upload, started now; the callback's answer once it came.
  void start(std::optional<bool>& result) {
    hub().buildJsonFile(CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero(),
                        [&result](bool ok) { result = ok; });
  }
  // The upload, during which the player adds a visit and 15 seconds to
  // 1001_sco1 (the answer is handled on the main loop, which has not run
  // yet when the study is counted).
  std::optional<bool> uploadWhileStudying() {
    std::optional<bool> result;
    start(result);
    EXPECT_TRUE(exec("update scorm_study set learn_times = learn_times + 1, session_time = session_time + 15 "
                     "where course_sco_id = '1001_sco1'"));
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result;
  }
  // The member the database is read for (whose id and uuid a record
  // carries): `member` (nullptr: the hub's signed-in one).
  void databaseOf(std::shared_ptr<Login> member) {
    auto& db = SqliteManager::sharedManager();
    db.setQueue(db.queue(), std::move(member));
  }

  std::optional<bool> upload() {
    std::optional<bool> result;
    start(result);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result;
  }

  // openssl as the independent cipher: Base64 + DES-ECB with PKCS#7 padding.
  std::string opensslDecipher(const std::string& base64) {
    return runCommand("printf '%s' " + quoted(base64) + " | openssl base64 -d -A | openssl enc -d -des-ecb -K " +
                      hubtest::hexKey(key()) + " -provider legacy -provider default");
  }
  std::string opensslEncipher(const std::string& plain) {
    std::string out = runCommand("printf '%s' " + quoted(plain) + " | openssl enc -des-ecb -K " +
                                 hubtest::hexKey(key()) + " -provider legacy -provider default | openssl base64 -A");
    return base::strings::trim(out);
  }
  std::string jq(const std::string& jsonText, const std::string& filter) {
    std::string out = runCommand("printf '%s' " + quoted(jsonText) + " | jq -c " + quoted(filter));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string md5sum(const std::string& text) {
    return runCommand("printf '%s' " + quoted(text) + " | md5sum").substr(0, 32);
  }
  // A restart of the client on the same home: the user signed in again and
  // the database open; the server keeps its state.
  void relaunch() {
    app().restart();
    openUser();
  }
  // The study hours the server credits the user with this year, all kinds.
  double serverHours() {
    const std::string year = base::dates::format(base::dates::now(), "yyyy");
    net::HttpRequest r(device("user_record.do?user_id=10001&year=" + year));
    json answer;
    if (!base::parseJson(net::HttpClient::shared().send(r).body, answer)) return -1;
    return base::floatValue(answer["required_period"]) + base::floatValue(answer["elective_period"]) +
           base::floatValue(answer["class_course_period"]);
  }
  std::string counters() {
    return cli("select course_sco_id, learn_times, session_time from scorm_study order by id;");
  }
};

TEST_F(StudyUploadTest, TheServerReceivesTheRecordAndItsProgressIsStored) {
  base::log::Capture log;
  ASSERT_EQ(upload(), true);
  auto sent = server().requestsFor("study_sync");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].method, "POST");

  const std::string record = opensslDecipher(sent[0].param("data"));
  ASSERT_FALSE(record.empty()) << "openssl could not decipher the record";
  EXPECT_EQ(jq(record, "[.status, .study_sync.user_id, (.study_sync | keys)]"),
            R"(["1","10001",["course","datetime","digest","user_id"]])");
  // One object per enrolment in order of first appearance, its lessons in
  // input order, the counters as integers.
  EXPECT_EQ(jq(record, "[.study_sync.course[] | [.user_course_id, .course_id, [.scorm_data[].sco_id]]]"),
            R"([["5001",1001,["sco1","sco2"]],["5002",1002,["sco3"]]])");
  EXPECT_EQ(jq(record, ".study_sync.course[0].scorm_data[0] | to_entries | sort_by(.key) | from_entries"),
            R"({"last_learn_time":"2026-01-05 10:00:00","learn_times":2,"lesson_location":30,"sco_id":"sco1","session_time":540})");
  // The digest is the MD5 of the server's time, the uuid and the shared word.
  const std::string datetime = jq(record, ".study_sync.datetime");
  EXPECT_EQ(datetime.size(), std::string("\"2026-01-05 10:00:00\"").size()) << datetime;
  EXPECT_EQ("\"" + md5sum(json::parse(datetime).get<std::string>() + hubtest::kUserUuid + word()) + "\"",
            jq(record, ".study_sync.digest"));

  // The sample server added 600 s of 45 minutes to 5001 and 300 s of 60
  // minutes to 5002; the counters sent are taken off again.
  EXPECT_EQ(cli("select user_course_id, progress from user_course order by id;"), "5001|0.572\n5002|0.083\n");
  EXPECT_EQ(counters(), "1001_sco1|0|0\n1002_sco3|0|0\n1001_sco2|0|0\n");
  EXPECT_TRUE(CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero().empty())
      << "a second upload finds nothing to send";

  // The log says what went out and what came back, and nothing of the
  // cipher: no key, no digest or its word, no enciphered text.
  EXPECT_TRUE(log.contains("study record sent: 5001 (2 lessons, 600 s), 5002 (1 lesson, 300 s); "
                           "answered status 1, progress 5001 0.572, 5002 0.083"));
  const std::string digest = json::parse(jq(record, ".study_sync.digest")).get<std::string>();
  for (const std::string& secret : {key(), word(), digest, sent[0].param("data").substr(0, 16)}) {
    EXPECT_FALSE(log.contains(secret)) << secret;
  }
}

TEST_F(StudyUploadTest, AnAnswerEncipheredByOpensslIsApplied) {
  const std::string cipher = opensslEncipher(R"({"status":1,"course":[{"user_course_id":"5001","progress":0.12345}]})");
  ASSERT_FALSE(cipher.empty());
  server().handle("study_sync", [cipher](const sample::RecordedRequest&) { return sample::textResponse(cipher); });
  ASSERT_EQ(upload(), true);
  EXPECT_EQ(cli("select user_course_id, progress from user_course order by id;"), "5001|0.123\n5002|0.0\n");
  EXPECT_EQ(counters(), "1001_sco1|0|0\n1002_sco3|3|300\n1001_sco2|0|0\n")
      << "an enrolment missing from the answer keeps its counters";
}

TEST_F(StudyUploadTest, StudyCountedWhileTheUploadRunsGoesOutNextTime) {
  EXPECT_EQ(uploadWhileStudying(), true);
  EXPECT_EQ(counters(), "1001_sco1|1|15\n1002_sco3|0|0\n1001_sco2|0|0\n");
  auto next = CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0]["session_time"], 15);
}

TEST_F(StudyUploadTest, ALessonListedUnderTwoChaptersGoesOutAndIsTakenOffOnce) {
  ASSERT_TRUE(exec("insert into scorm (course_id, sco_id, course_sco_id, sco_name, sco_url, type) values "
                   "(1001, 'sco1', '1001_sco1', '第一节', 'sco1/index.htm', '2')"));
  EXPECT_EQ(uploadWhileStudying(), true);
  const std::string record = opensslDecipher(server().requestsFor("study_sync")[0].param("data"));
  EXPECT_EQ(jq(record, "[.study_sync.course[] | [.user_course_id, [.scorm_data[].sco_id]]]"),
            R"([["5001",["sco1","sco2"]],["5002",["sco3"]]])");
  EXPECT_EQ(counters(), "1001_sco1|1|15\n1002_sco3|0|0\n1001_sco2|0|0\n")
      << "what was sent is taken off once; the visit made meanwhile stays";
}

TEST_F(StudyUploadTest, OneUploadAtATime) {
  std::optional<bool> first;
  std::optional<bool> second;
  start(first);
  start(second);
  EXPECT_EQ(second, false) << "refused at once";
  ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
  EXPECT_EQ(first, true);
  EXPECT_EQ(server().requestsFor("study_sync").size(), 1u);
  EXPECT_FALSE(hub().isUploadingStudyRecord());
  std::optional<bool> third;
  start(third);  // free again (nothing to send is the callers' business)
  ASSERT_TRUE(waitFor([&] { return third.has_value(); }));
}

TEST_F(StudyUploadTest, WithoutAServerTimeTheLocalTimeAndItsDigestGoOut) {
  struct Case {
    const char* name;
    sample::Control control;
    std::string text;  // the answer of the time service, when not ""
  };
  const std::vector<Case> cases = {
      {"error page", {.status = 500}, ""},
      {"a portal's page", {.notJson = true}, ""},
      {"a bare 1", {.bareOne = true}, ""},
      {"a time of another form", {}, "2026-1-5 10:00:00"},
      {"a time with a zone", {}, "2026-01-05T10:00:00Z"},
      {"an impossible time", {}, "2026-02-30 10:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().loop().runFor(1.0);  // a record a second: each has a time of its own
    const std::string local = UtilManager::getDateTime(0);
    server().clearRequests();
    server().setControl("datetime", c.control);
    const std::string text = c.text;
    if (!text.empty())
      server().handle("datetime", [text](const sample::RecordedRequest&) { return sample::textResponse(text); });
    ASSERT_EQ(upload(), true) << "the server accepts a digest over the local time";
    const std::string record = opensslDecipher(server().requestsFor("study_sync")[0].param("data"));
    EXPECT_EQ(jq(record, ".study_sync.datetime"), "\"" + local + "\"");
    EXPECT_EQ(jq(record, ".study_sync.digest"), "\"" + md5sum(local + hubtest::kUserUuid + word()) + "\"");
    ASSERT_TRUE(exec("update scorm_study set learn_times = 1"));
  }
}

TEST_F(StudyUploadTest, ASilentTimeServerHoldsTheCallerOnlyBriefly) {
  // No time-out of the client's own: only the short one of the time request
  // ends the wait (after ten seconds, well before the server would answer).
  app().ctx().settings().set(base::Settings::kHttpTimeout, "0");
  server().setControl("datetime", {.delaySeconds = 45});
  const std::string local = UtilManager::getDateTime(0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(upload(), true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(35));
  const std::string record = opensslDecipher(server().requestsFor("study_sync")[0].param("data"));
  EXPECT_EQ(jq(record, ".study_sync.datetime"), "\"" + local + "\"");
}

TEST_F(StudyUploadTest, FailuresWriteNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool sent = true;  // the record reaches the server
  };
  const std::vector<Case> cases = {
      {"dropped connection", [&] { server().setControl("study_sync", {.dropAfterBytes = 2}); }},
      {"answer not enciphered",
       [&] { server().handle("study_sync", [](const sample::RecordedRequest&) { return sample::textResponse("1"); }); }},
      {"digest refused", [&] { databaseOf(Login::initWithDictionary(json{{"id", 10001}, {"uuid", "someone-else"}})); }},
      {"status 0", [&] {
         const std::string cipher = opensslEncipher(R"({"status":0,"course":[{"user_course_id":"5001","progress":1}]})");
         server().handle("study_sync", [cipher](const sample::RecordedRequest&) { return sample::textResponse(cipher); });
       }},
      {"nobody signed in", [&] {
         hub().login.reset();
         databaseOf(nullptr);
       }, false},
      // A record that is not kept first could be counted by the server and
      // then built anew after a lost answer.
      {"the record cannot be kept", [&] { ASSERT_TRUE(exec("drop table study_sync")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange();
    EXPECT_EQ(upload(), false);
    EXPECT_EQ(cli("select user_course_id, progress from user_course order by id;"), "5001|0.35\n5002|0.0\n");
    EXPECT_EQ(counters(), "1001_sco1|2|540\n1002_sco3|3|300\n1001_sco2|1|60\n");
    EXPECT_EQ(server().requestsFor("study_sync").empty(), !c.sent);
  }
}

// A record the server answered with a refusal is done with: the next upload
// builds a new one from the counters (which the refusal left), never sends
// the refused one again.
TEST_F(StudyUploadTest, ARefusedRecordIsNotSentAgain) {
  const auto user = hub().login.load();
  databaseOf(Login::initWithDictionary(json{{"id", 10001}, {"uuid", "someone-else"}}));
  EXPECT_EQ(upload(), false) << "the digest is refused";
  databaseOf(user);
  EXPECT_EQ(upload(), true);
  auto sent = server().requestsFor("study_sync");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[1].param("data"), sent[0].param("data"));
  EXPECT_EQ(counters(), "1001_sco1|0|0\n1002_sco3|0|0\n1001_sco2|0|0\n");
}

// The server counts a record (user, datetime, digest, content) once, and
// the client sends the record it kept, unchanged, until an answer comes for
// it: however the client is stopped while it uploads, every second studied
// is counted once, also the 20 studied after the stop.
TEST_F(StudyUploadTest, EverySecondStudiedIsCountedOnceWhereverTheClientIsStopped) {
  struct Case {
    const char* name;
    // The first upload, ended as a stop at that moment would leave it; the
    // server's own part runs to its end.
    std::function<void()> firstUpload;
    bool sentAgain;  // the kept record goes out a second time
  };
  const std::vector<Case> cases = {
      {"before the server took the record",
       [&] {
         server().setControl("study_sync", {.cut = true});
         EXPECT_EQ(upload(), false);
       },
       true},
      {"while the server held the record",
       [&] {
         testsupport::HeldAnswer record(server(), "study_sync");
         std::optional<bool> result;
         start(result);
         ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
         relaunch();  // the client stops; the server goes on and counts it
         record.release();
       },
       true},
      {"after the server counted it, before its answer came",
       [&] {
         server().setControl("study_sync", {.dropAfterBytes = 0});
         EXPECT_EQ(upload(), false);
       },
       true},
      {"after the answer was applied", [&] { EXPECT_EQ(upload(), true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const double before = serverHours();
    c.firstUpload();
    relaunch();
    server().clearControls();
    ASSERT_TRUE(exec("update scorm_study set learn_times = learn_times + 1, session_time = session_time + 20 "
                     "where course_sco_id = '1002_sco3'"));
    EXPECT_EQ(upload(), true);
    EXPECT_TRUE(CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero().empty());
    auto sent = server().requestsFor("study_sync");
    ASSERT_EQ(sent.size(), 3u - (c.sentAgain ? 0 : 1));
    if (c.sentAgain) EXPECT_EQ(sent[1].param("data"), sent[0].param("data")) << "the kept record, unchanged";
    EXPECT_NE(sent.back().param("data"), sent[0].param("data"));
    // 540 + 300 + 60 studied before the stop, 20 after.
    EXPECT_TRUE(waitFor([&] { return std::abs((serverHours() - before) * 3600 - 920) < 1e-6; }))
        << "counted " << (serverHours() - before) * 3600 << " s";
  }
}

TEST_F(StudyUploadTest, StudyOfALessonNoLongerStoredIsTakenOffByItsLastVisit) {
  ASSERT_TRUE(exec("insert into scorm_study (course_sco_id, user_course_id, learn_times, session_time, "
                   "lesson_location, last_learn_time) values "
                   "('1001_gone', '5001', 4, 40, 0, '2026-01-04 09:00:00'),"
                   "('1001_old', '5001', 0, 7, 0, '2026-01-03 09:00:00')"));
  ASSERT_EQ(upload(), true);
  EXPECT_EQ(cli("select course_sco_id, learn_times, session_time from scorm_study where course_sco_id like "
                "'1001_g%' or course_sco_id like '1001_o%' order by id;"),
            "1001_gone|0|0\n1001_old|0|7\n");
}

// The rows come from one member's database: the record carries that member
// and its answer lands there, whoever is signed in by the time it goes or
// is answered. Here the study is read, then another member's sign-in
// commits (its folder, database and record) before the upload and again
// while the answer is out.
TEST_F(StudyUploadTest, ARecordCarriesTheMemberWhoseDatabaseItWasReadFrom) {
  const std::string firstDatabase = FileManager::sharedManager().databasePath();
  auto study = DataManager::studyToSend();
  ASSERT_EQ(study.rows.size(), 3u);
  auto anotherSignsIn = [] {
    ASSERT_TRUE(FileManager::sharedManager().createAllDirectory("10002"));
    SqliteManager::sharedManager().createDatabase();
    DataManager::sharedManager().login = Login::initWithDictionary(
        nlohmann::json{{"id", 10002}, {"uuid", "aa11bb22-0000-4000-8000-000000000002"}, {"status", 1}});
  };
  anotherSignsIn();
  const std::string secondDatabase = FileManager::sharedManager().databasePath();
  ASSERT_NE(firstDatabase, secondDatabase);

  testsupport::HeldAnswer answer(server(), "study_sync");
  std::optional<bool> result;
  hub().buildJsonFile(study, [&result](bool ok) { result = ok; });
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
  answer.release();
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result, true);

  const std::string record = opensslDecipher(server().requestsFor("study_sync")[0].param("data"));
  EXPECT_EQ(jq(record, ".study_sync.user_id"), R"("10001")");
  EXPECT_EQ(dbtest::sqliteCli(firstDatabase, "select course_sco_id, learn_times, session_time from scorm_study "
                                             "order by id;"),
            "1001_sco1|0|0\n1002_sco3|0|0\n1001_sco2|0|0\n")
      << "the counters sent are taken off in the first member's database";
  EXPECT_EQ(dbtest::sqliteCli(firstDatabase, "select user_course_id, progress from user_course order by id;"),
            "5001|0.572\n5002|0.083\n");
  EXPECT_EQ(dbtest::sqliteCli(secondDatabase, "select count(*) from study_sync; select count(*) from user_course;"),
            "0\n0\n")
      << "nothing of the first member's record in the second member's database";
}

}  // namespace
