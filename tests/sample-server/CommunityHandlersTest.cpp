// The community calls of the sample server, seen through the curl
// command-line tool: who may sign up, publish, chat, upload, praise, delete
// and post, and how the chat and the album page.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SampleServer.h"
#include "tests/sample-server/Curl.h"
#include "tests/support/TestApp.h"

namespace {

using json = nlohmann::json;

using curltest::curl;
using curltest::Fetched;

// gtest builds a new fixture for each test, so each test starts its own sample server. TempDir
// holds files written by the test.
class CommunityHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  // The URL is single-quoted for the shell, so '&' and '!' in the call reach curl untouched.
  Fetched get(const std::string& call) { return curl("'" + server.baseUrl() + "/device/" + call + "'"); }
  // A form POST; each field is "name=value" (curl encodes it).
  Fetched post(const std::string& action, const std::vector<std::string>& fields) {
    std::string args;
    // Each field gets its own --data-urlencode, so values holding '&', '=', '+' or '#' (as in the
    // chat test) arrive as written.
    for (const auto& f : fields) args += "--data-urlencode '" + f + "' ";
    return curl(args + "'" + server.baseUrl() + "/device/" + action + ".do'");
  }
  // A multipart upload of the files (field=path) with the form fields.
  Fetched upload(const std::vector<std::string>& fields, const std::vector<std::string>& files) {
    std::string args;
    for (const auto& f : fields) args += "-F '" + f + "' ";
    // The "field=@path" form of -F makes curl send the file's contents as a multipart part.
    for (const auto& f : files) args += "-F '" + f + "' ";
    return curl(args + "'" + server.baseUrl() + "/device/photo!upload.do'");
  }
  // Collects each item's "id" in list order, with 0 where it is missing, so the comparisons check
  // order as well as content.
  std::vector<long long> ids(const json& items) {
    std::vector<long long> out;
    for (const json& i : items) out.push_back(i.value("id", 0LL));
    return out;
  }
  sample::Server server;
  testsupport::TempDir dir;
};

TEST_F(CommunityHandlersTest, ClassesAreListedPerMemberAndSigningUpIsOncePerClass) {
  EXPECT_EQ(ids(get("user_class.do?user_id=10002").answer()["user_class"]), (std::vector<long long>{801}));
  EXPECT_EQ(ids(get("user_class.do?user_id=10001").answer()["user_class"]), (std::vector<long long>{801, 803}));
  // Lists sign_verify for each class shown to 10002. Class 801, where 10002 is a member, reads 2,
  // and a request just made reads 1.
  auto states = [&] {
    std::vector<int> out;
    const json answer = get("clazz.do?user_id=10002").answer();
    for (const json& c : answer["class"]) out.push_back(c["sign_verify"]);
    return out;
  };
  EXPECT_EQ(states(), (std::vector<int>{2, 0, 0}));
  // Signing up answers "1" when accepted and "0" for each refusal checked below.
  EXPECT_EQ(get("clazz!sign.do?user_id=10002&class_id=802").body, "1");
  EXPECT_EQ(states(), (std::vector<int>{2, 1, 0})) << "pending";
  EXPECT_EQ(get("clazz!sign.do?user_id=10002&class_id=802").body, "0") << "only once";
  EXPECT_EQ(get("clazz!sign.do?user_id=10002&class_id=801").body, "0") << "already a member";
  EXPECT_EQ(get("clazz!sign.do?user_id=10002&class_id=803").body, "0") << "an ended class";
  EXPECT_EQ(get("clazz!sign.do?user_id=99999&class_id=802").body, "0") << "nobody";
}

TEST_F(CommunityHandlersTest, AClasssCoursesAreTheMembersOwnEnrolmentsWithTheirCoursesFields) {
  const json zhang = get("clazz!course.do?user_id=10001&class_id=801").answer()["user_course"];
  EXPECT_EQ(ids(zhang), (std::vector<long long>{5003, 5004}));
  EXPECT_EQ(ids(get("clazz!course.do?user_id=10002&class_id=801").answer()["user_course"]),
            (std::vector<long long>{6002, 6003}));
  ASSERT_EQ(zhang.size(), 2u);
  // What the class page's rows show comes with each enrolment, as with every
  // other list of enrolments.
  EXPECT_EQ(zhang[0].value("course_id", 0LL), 1003);
  EXPECT_EQ(zhang[0].value("lecturer", ""), "陈明");
  EXPECT_EQ(zhang[0].value("create_time", ""), "2025-11-20");
  EXPECT_GT(zhang[0].value("period", 0.0), 0);
  EXPECT_EQ(zhang[0].value("class_id", ""), "801");
  EXPECT_EQ(zhang[0].value("user_course_type", 0), 3);
  // A class where the member has no enrolments gives an empty list. Leaving out class_id gives
  // status 0.
  EXPECT_TRUE(get("clazz!course.do?user_id=10001&class_id=802").answer()["user_course"].empty());
  EXPECT_EQ(get("clazz!course.do?user_id=10001").answer().value("status", -1), 0);
}

TEST_F(CommunityHandlersTest, OnlyTheClassTeacherPublishesNotices) {
  // The class id is sent in the "uuid" field. Only the class teacher is accepted, and an unknown
  // class or empty content is refused.
  EXPECT_EQ(post("notice!send", {"user_id=10001", "uuid=801", "content=明天8点集合"}).body, "1");
  EXPECT_EQ(post("notice!send", {"user_id=10002", "uuid=801", "content=明天8点集合"}).body, "0");
  EXPECT_EQ(post("notice!send", {"user_id=10001", "uuid=999", "content=x"}).body, "0");
  EXPECT_EQ(post("notice!send", {"user_id=10001", "uuid=801", "content="}).body, "0");
}

TEST_F(CommunityHandlersTest, ChatPagesNewestFirstAndOnlyMembersWrite) {
  // With id=0 and type 2, the page starts from the newest message.
  json first = get("chat.do?relation_id=801&id=0&count=20&type=2").answer();
  EXPECT_EQ(ids(first["chat"]), (std::vector<long long>{7002, 7001}));
  EXPECT_EQ(first["chat"][0]["realname"], "李娜");
  // The content mixes characters that mean something in form encoding. "id" is the sender's newest
  // known message, and the answer holds only newer ones, which here is just the message sent.
  json sent = post("chat!submit", {"relation_id=801", "user_id=10002", "content=a&b=c+d#e", "id=7002"}).answer();
  ASSERT_EQ(sent["status"], 1);
  ASSERT_EQ(sent["chat"].size(), 1u) << "only what is newer than the sender's newest";
  EXPECT_EQ(sent["chat"][0]["content"], "a&b=c+d#e");
  const long long mine = sent["chat"][0]["id"];
  // Type 2 from 7001 gives the messages newer than 7001, newest first.
  EXPECT_EQ(ids(get("chat.do?relation_id=801&id=7001&count=20&type=2").answer()["chat"]),
            (std::vector<long long>{mine, 7002}));
  // Type 1 from the sent message gives the older messages, still newest first.
  EXPECT_EQ(ids(get("chat.do?relation_id=801&id=" + std::to_string(mine) + "&count=20&type=1").answer()["chat"]),
            (std::vector<long long>{7002, 7001}));
  // count caps the page, keeping the newest.
  EXPECT_EQ(ids(get("chat.do?relation_id=801&id=0&count=1&type=2").answer()["chat"]), (std::vector<long long>{mine}));
  EXPECT_EQ(post("chat!submit", {"relation_id=801", "user_id=10003", "content=hi", "id=0"}).answer()["status"], 0)
      << "not a member";
  EXPECT_EQ(get("chat.do?relation_id=999&id=0&count=20&type=2").answer()["status"], 0);
}

TEST_F(CommunityHandlersTest, UploadsMustBeJpegFromAMemberAndPraiseAndDeleteHaveTheirRights) {
  // A real JPEG taken from the server's own demo data.
  const std::string jpeg = testsupport::sourceDir() + "/tools/sample-server/data/photo/801/8802.jpg";
  const std::string text = dir.path() + "/note.jpg";
  // A text file with a .jpg name, so the upload is judged by its content, not by its name.
  std::ofstream(text) << "not a picture";
  EXPECT_EQ(upload({"user_id=10003", "relation_id=801", "title="}, {"image0=@" + jpeg}).body, "0") << "not a member";
  EXPECT_EQ(upload({"user_id=10002", "relation_id=801", "title="}, {"image0=@" + text}).body, "0") << "not a JPEG";
  // Two files in one upload become two photos.
  EXPECT_EQ(upload({"user_id=10002", "relation_id=801", "title="}, {"image0=@" + jpeg, "image1=@" + jpeg}).body, "1");
  // Type 2 from 8802 lists the photos newer than 8802: the two just uploaded, newest first.
  json album = get("photo.do?relation_id=801&id=8802&count=9999&type=2&user_id=10001").answer();
  ASSERT_EQ(album["photo"].size(), 2u);
  const long long newest = album["photo"][0]["id"];
  EXPECT_EQ(album["photo"][0]["realname"], "李娜");
  const std::string url = album["photo"][0]["url"];
  EXPECT_EQ(curl("'" + server.baseUrl() + url + "'").status, 200);
  EXPECT_EQ(curl("'" + server.baseUrl() + "/upload/photo/801/8801.jpg'").status, 200) << "a demo photo";
  // A path that leaves the photo directory through encoded "../" is answered 404.
  EXPECT_EQ(curl("'" + server.baseUrl() + "/upload/photo/801/..%2F..%2Fcommunity.json'").status, 404);

  const std::string zan = "photo!zan.do?relation_id=801&photo_id=" + std::to_string(newest) + "&user_id=";
  EXPECT_EQ(get(zan + "10001").body, "1");
  EXPECT_EQ(get(zan + "10001").body, "0") << "once per member";
  // The answer is the photo's count after the call: 1 after 10001, 2 after 10005. A repeat or a
  // non-member gets "0".
  EXPECT_EQ(get(zan + "10005").body, "2");
  EXPECT_EQ(get(zan + "10003").body, "0") << "not a member";

  const std::string del = "photo!delete.do?relation_id=801&photo_id=" + std::to_string(newest) + "&user_id=";
  // Only the uploader may delete, and deleting the same photo twice answers "0".
  EXPECT_EQ(get(del + "10001").body, "0") << "not the uploader";
  EXPECT_EQ(get(del + "10002").body, "1");
  EXPECT_EQ(get(del + "10002").body, "0") << "gone";
  json after = get("photo.do?relation_id=801&id=8802&count=9999&type=2&user_id=10001").answer();
  EXPECT_EQ(ids(after["photo"]).size(), 1u);
  // A page asked for from before the deletion reports the removed id under delete_photo, so the
  // client can drop it.
  EXPECT_EQ(after["delete_photo"], json::array({newest}));
  EXPECT_EQ(upload({"user_id=10002", "relation_id=801", "title="}, {"image0=@" + jpeg}).body, "1");
  // The newest photo after a fresh upload, which lies past the deletion.
  const long long later = get("photo.do?relation_id=801&id=8802&count=9999&type=2&user_id=10001").answer()["photo"][0]["id"];
  EXPECT_EQ(get("photo.do?relation_id=801&id=" + std::to_string(later) + "&count=9999&type=2&user_id=10001")
                .answer()["delete_photo"],
            json::array())
      << "a client past the deletion hears of it no more";
}

TEST_F(CommunityHandlersTest, PostsNeedAKnownBoardTopicAndText) {
  // A new topic (thread_id=0) needs both topic and content. Board 69 is not known, and thread 6101
  // belongs to board 61, not 62.
  EXPECT_EQ(post("discuss!post", {"relation_id=61", "user_id=10002", "thread_id=0", "content=内容", "topic="}).body,
            "0");
  EXPECT_EQ(post("discuss!post", {"relation_id=61", "user_id=10002", "thread_id=0", "content=", "topic=题"}).body, "0");
  EXPECT_EQ(post("discuss!post", {"relation_id=69", "user_id=10002", "thread_id=0", "content=x", "topic=y"}).body, "0");
  EXPECT_EQ(post("discuss!post", {"relation_id=62", "user_id=10002", "thread_id=6101", "content=x"}).body, "0")
      << "a topic of another board";
  EXPECT_EQ(post("discuss!post", {"relation_id=62", "user_id=10002", "thread_id=0", "content=x", "topic=新题"}).body,
            "1");
  json boards = get("discuss!list.do").answer();
  // The new topic raises the count of the second board listed.
  EXPECT_EQ(boards["discuss"][1]["thread_count"], 1);
  json topics = get("discuss!thread.do?relation_id=62").answer();
  const std::string id = std::to_string(topics["thread"][0].value("id", 0LL));
  // A reply from another member into the new topic; its '&' and quotes come back unchanged.
  EXPECT_EQ(post("discuss!post", {"relation_id=62", "user_id=10001", "thread_id=" + id, "content=a & \"co\""}).body,
            "1");
  json replies = get("discuss!reply.do?relation_id=62&thread_id=" + id + "&type=1").answer();
  ASSERT_EQ(replies["thread"].size(), 2u) << "the topic, then its reply";
  EXPECT_EQ(replies["thread"][1]["content"], "a & \"co\"");
  EXPECT_EQ(replies["thread"][0]["reply_count"], 1);
  // The type 1 read above counted one view, and the following type 2 read adds none.
  EXPECT_EQ(replies["thread"][0]["browse_count"], 1);
  get("discuss!reply.do?relation_id=62&thread_id=" + id + "&type=2");
  EXPECT_EQ(get("discuss!thread.do?relation_id=62").answer()["thread"][0]["browse_count"], 1) << "type 2 counts no view";
}

}  // namespace
