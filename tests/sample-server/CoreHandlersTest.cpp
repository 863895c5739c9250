// The core demo handlers seen through the curl command-line tool: what a
// study record the server accepts changes in the member's figures.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "SampleServer.h"
#include "ServerCipher.h"
#include "platform/base/Settings.h"
#include "tests/sample-server/Curl.h"

namespace {

using json = nlohmann::json;

constexpr const char* kZhangweiUuid = "8d1e4f2a-6b3c-4e7d-a1f0-2c9b5e7d3a61";

class CoreHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // The member's hours of a year, as the record screen reads them.
  json hours(const std::string& year) {
    return curltest::curl("'" + server.baseUrl() + "/device/user_record.do?user_id=10001&year=" + year + "'")
        .answer();
  }
  // Sends a study record of 10001 with these seconds per enrolment; the
  // deciphered answer.
  json sync(const std::string& datetime, const std::vector<std::pair<std::string, long long>>& seconds,
            const std::string& digest = "") {
    json courses = json::array();
    for (const auto& [enrolment, s] : seconds)
      courses.push_back({{"user_course_id", enrolment},
                         {"course_id", 0},
                         {"scorm_data", json::array({{{"sco_id", "s1"}, {"session_time", s / 2}},
                                                     {{"sco_id", "s2"}, {"session_time", s - s / 2}}})}});
    const json record = {
        {"status", "1"},
        {"study_sync",
         {{"user_id", "10001"},
          {"datetime", datetime},
          {"digest", digest.empty() ? sample::md5Hex(datetime + kZhangweiUuid + settings.digestWord()) : digest},
          {"course", courses}}}};
    auto cipher = sample::encipher(settings.cipherKey(), record.dump());
    EXPECT_TRUE(cipher);
    auto f = curltest::curl("--data-urlencode 'data=" + cipher.value_or("") + "' '" + server.baseUrl() +
                            "/device/study_sync.do'");
    auto plain = sample::decipher(settings.cipherKey(), f.body);
    return json::parse(plain.value_or(""), nullptr, false);
  }

  base::Settings settings = base::Settings::load();
  sample::Server server;
};

TEST_F(CoreHandlersTest, AnAcceptedStudyRecordAddsItsTimeToTheYearsHoursByTheCoursesKind) {
  const json before = hours("2026");
  ASSERT_EQ(before["required_period"], 12.5);
  ASSERT_EQ(before["elective_period"], 8.25);
  ASSERT_EQ(before["class_course_period"], 6);

  // 5001 compulsory, 5002 elective, 5003 a training-class course.
  json answer = sync("2026-03-01 09:00:00", {{"5001", 1800}, {"5002", 900}, {"5003", 3600}, {"5002", 900}});
  ASSERT_EQ(answer["status"], 1) << answer.dump();
  json after = hours("2026");
  EXPECT_DOUBLE_EQ(after["required_period"].get<double>(), 13.0);
  EXPECT_DOUBLE_EQ(after["elective_period"].get<double>(), 8.75);
  EXPECT_DOUBLE_EQ(after["class_course_period"].get<double>(), 7.0);
  EXPECT_EQ(hours("2025")["required_period"], 20) << "another year stays as it was";

  // A year without figures gets its first; a refused record adds nothing.
  ASSERT_EQ(sync("2027-01-02 08:00:00", {{"5001", 360}})["status"], 1);
  EXPECT_DOUBLE_EQ(hours("2027")["required_period"].get<double>(), 0.1);
  EXPECT_EQ(hours("2027")["elective_period"], 0.0);
  EXPECT_EQ(sync("2026-03-01 09:05:00", {{"5001", 3600}}, "0123456789abcdef0123456789abcdef")["status"], 0);
  EXPECT_EQ(hours("2026"), after);
}

// A record counts once: the same record again (sent unchanged because its
// answer was lost) is answered and adds nothing. Another record of the
// member within the same second (the same datetime, so the same digest)
// carries other study, and counts as well.
TEST_F(CoreHandlersTest, ARecordCountsOnceAndAnotherOfTheSameSecondCountsToo) {
  const double before = hours("2026")["required_period"].get<double>();
  for (int sent = 0; sent < 2; ++sent) ASSERT_EQ(sync("2026-03-02 10:00:00", {{"5001", 360}})["status"], 1);
  EXPECT_DOUBLE_EQ(hours("2026")["required_period"].get<double>(), before + 0.1);
  ASSERT_EQ(sync("2026-03-02 10:00:00", {{"5001", 720}})["status"], 1);
  EXPECT_DOUBLE_EQ(hours("2026")["required_period"].get<double>(), before + 0.3);
}

}  // namespace
