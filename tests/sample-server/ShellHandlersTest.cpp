// The shell's demo handlers and the pages outside the device interface, seen
// through the curl command-line tool.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "SampleServer.h"
#include "tests/sample-server/Curl.h"

namespace {

using curltest::Fetched;

// GET of the address.
Fetched get(const std::string& url) { return curltest::curl("'" + url + "'"); }

// Each test gets a fresh sample server. Because the start is asserted in SetUp, a server that
// fails to start stops the test before any request is sent.
class ShellHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  std::string origin() { return server.baseUrl().substr(0, server.baseUrl().size() - 3); }
  sample::Server server;
};

TEST_F(ShellHandlersTest, TheVersionCheckComparesDottedNumbers) {
  // Each row pairs the version text sent with the update flag expected back against the latest
  // build, 1.0.0. "1.10" is expected as not older, so the parts compare as numbers rather than as
  // text. "1.0" is expected to match 1.0.0, and an empty version is expected to ask for an update.
  struct Row {
    const char* sent;
    int update;
  };
  // The demo data's latest build is 1.0.0.
  for (const Row& row : {Row{"0.9", 1}, Row{"0.9.9", 1}, Row{"1.0.0", 0}, Row{"1.0", 0}, Row{"1.0.1", 0},
                         Row{"1.10", 0}, Row{"", 1}}) {
    SCOPED_TRACE(row.sent);
    Fetched f = get(server.baseUrl() + "/device/version_check.do?version=" + row.sent + "&device=1");
    ASSERT_EQ(f.status, 200);
    auto answer = nlohmann::json::parse(f.body);
    // Every row expects status 1 and the same latest version, including the empty version text;
    // only the update flag differs.
    EXPECT_EQ(answer["status"], 1);
    EXPECT_EQ(answer["version"], "1.0.0");
    EXPECT_EQ(answer["update"], row.update);
  }
}

// Portal list and detail pages are served from the origin, not under the base path. An unknown
// category or an unknown id answers 404.
TEST_F(ShellHandlersTest, PortalPagesLieOutsideTheBasePathAndTheLongestPrefixWins) {
  Fetched list = get(origin() + "/portal/info!mobileInfoList.action?info.category_id=policy");
  EXPECT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("<title>政策文件</title>"), std::string::npos);
  EXPECT_NE(list.body.find("/portal/info!mobileDetail.action?info.id=331"), std::string::npos);
  EXPECT_EQ(get(origin() + "/portal/info!mobileInfoList.action?info.category_id=none").status, 404);
  EXPECT_EQ(get(origin() + "/portal/info!mobileDetail.action?info.id=999").status, 404);

  // The prefix handler is registered after the built-in portal pages. A path that a longer
  // built-in prefix matches still reaches its own page, while other "/portal/" paths fall to this
  // one.
  server.handlePath("/portal/", [](const sample::RecordedRequest&) { return sample::textResponse("any portal"); });
  EXPECT_EQ(get(origin() + "/portal/other.action").body, "any portal");
  EXPECT_NE(get(origin() + "/portal/index!mobileOrder.action").body.find("学习排行"), std::string::npos)
      << "a longer prefix keeps its own handler";
  // A path that no prefix matches stays 404 even with the catch-all portal handler in place.
  EXPECT_EQ(get(origin() + "/elsewhere").status, 404);
  // Account 10002 answers "1" as an enabled account, and 10003 answers "0".
  EXPECT_EQ(get(server.baseUrl() + "/device/user_status.do?user_id=10002").body, "1");
  EXPECT_EQ(get(server.baseUrl() + "/device/user_status.do?user_id=10003").body, "0") << "a disabled account";
}

}  // namespace

namespace {

TEST(DemoPicturesTest, EveryPictureTheDemoDataNamesIsAJpegAndOthersAreNotFound) {
  sample::Server server;
  ASSERT_TRUE(server.start());
  // curl's --path-as-is sends "/../" unchanged. Without it curl would collapse the path, and the
  // server would never see the traversal form tested below.
  auto get = [&](const std::string& path) { return curltest::curl("--path-as-is '" + server.baseUrl() + path + "'"); };
  for (const char* path : {"/upload/banner/1.jpg", "/upload/logo/1002_2.jpg", "/upload/logo/1022.jpg",
                           "/upload/avatar/t1.jpg", "/upload/avatar/u2.jpg", "/upload/subject/411.jpg",
                           "/upload/photo/801/8801.jpg"}) {
    SCOPED_TRACE(path);
    Fetched f = get(path);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body.substr(0, 3), "\xFF\xD8\xFF") << "a JPEG";
  }
  // Four kinds of misses: a picture number the demo data does not name, a path climbing out with
  // "..", an unknown folder, and a folder with no file name.
  for (const char* path : {"/upload/banner/9.jpg", "/upload/logo/../banner/1.jpg", "/upload/other/1.jpg",
                           "/upload/avatar/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(get(path).status, 404);
  }
}

}  // namespace
