// Classes, discussion boards and threads named by the server's text, of any
// characters: shown, asked for by that text as one query value, stored and
// cached under it; one without an id, or with a boolean for one, is left
// out. A class's enrolment without its own id is kept and reads "-1"; the
// replies of a thread are shown whatever ids they carry.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/ForumContentViewController.h"
#include "community/ForumViewController.h"
#include "community/MyStudyClassViewController.h"
#include "community/PersonnelListViewController.h"
#include "community/StudyClassController.h"
#include "community/TopicsViewController.h"
#include "core/model/Thread.h"
#include "core/model/UserClazz.h"
#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "tests/community/CommunityTestSupport.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

// Fixture for screens whose ids are free text: it drives them through the launcher against the
// sample server, then reads back the requests, the screens' lists, the database rows and the json
// cache folder.
class TextIdsTest : public CommunityTest {
 protected:
  // Waiting for the network alone can leave answered requests whose screens have not yet taken
  // them in; settling the UI after it lets the lists fill.
  void settleAnswers() {
    waitForNetwork();
    ui().settle();
  }
  // The screen on top of the launcher's stack once what it asked for came.
  template <typename T>
  std::shared_ptr<T> topOnceAnswered() {
    // Settling first lets a just-pushed screen send its requests, so the network wait below covers
    // them rather than finding nothing in flight.
    ui().settle();
    settleAnswers();
    // The cast gives null when another kind of screen is on top, which is why every caller asserts
    // the result is not null.
    return std::dynamic_pointer_cast<T>(launcherStack()->viewControllers().back());
  }
  // The parameters of the one request of `action` so far.
  std::map<std::string, std::string> onlyRequest(const std::string& action) {
    // EXPECT rather than ASSERT, so the helper still returns; with no request the map is empty,
    // and each lookup by name reads "" and fails the check that follows.
    const auto asked = server().requestsFor(action);
    EXPECT_EQ(asked.size(), 1u) << action;
    std::map<std::string, std::string> params;
    if (!asked.empty())
      for (const auto& [name, value] : asked[0].params) params[name] = value;
    return params;
  }
  // The files of the user's json folder, folders marked with a "/".
  std::vector<std::string> cacheFiles() {
    // The folder is under the signed-in user's download path, so its listing holds only this
    // user's cached answers.
    const std::string folder = base::files::join(FileManager::sharedManager().QoDownloadPath(), "json");
    std::vector<std::string> out;
    for (const std::string& name : base::files::listDirectory(folder))
      out.push_back(base::files::isDirectory(base::files::join(folder, name)) ? name + "/" : name);
    return out;
  }
  bool cached(const std::string& name) {
    const auto files = cacheFiles();
    return std::find(files.begin(), files.end(), name) != files.end();
  }
};

TEST_F(TextIdsTest, AClassNamedByTextIsAskedForStoredAndCachedByThatText) {
  // The "/", "&", "=" and "%31" force encoding: sent raw, "&class_id=9" would split into a second
  // parameter.
  const std::string classID = "c801/甲&class_id=9%31";
  const std::string enrolment = "uc 8301";
  // Four classes with ids null, text, boolean and missing; only the text one may reach the list.
  server().handle("user_class", [classID](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"user_class",
                                       {{{"id", nullptr}, {"status", 0}, {"class_name", "空班"}},
                                        {{"id", classID}, {"status", 0}, {"class_name", "文字班"}},
                                        {{"id", true}, {"status", 0}, {"class_name", "真班"}},
                                        {{"status", 0}, {"class_name", "缺班"}}}}});
  });
  // Enrolments with a text id, a boolean id and a null id; all three courses are kept, only the
  // first with its own id.
  server().handle("clazz!course", [enrolment](const sample::RecordedRequest&) {
    return sample::jsonValueResponse(
        {{"status", 1},
         {"user_course",
          {{{"id", enrolment}, {"course_id", 1003}, {"course_no", "1003"}, {"course_name", "数字政府建设"},
            {"status", 0}, {"progress", 0.5}, {"user_course_type", 3}},
           {{"id", true}, {"course_id", 1002}, {"course_no", "1002"}, {"course_name", "依法行政概论"},
            {"status", 0}, {"progress", 0.1}, {"user_course_type", 3}},
           {{"id", nullptr}, {"course_id", 1001}, {"course_no", "1001"}, {"course_name", "公文写作与处理"},
            {"status", 0}, {"progress", 0.2}, {"user_course_type", 3}}}}});
  });
  server().handle("clazz!user", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"users", {{{"user_id", 10001}, {"realname", "张伟"}}}}});
  });
  signInToLauncher();
  auto tab = push<StudyClassController>("StudyClassController");
  ASSERT_NE(tab, nullptr);
  settleAnswers();
  // Null, boolean and missing ids each leave their class out, so exactly one row remains.
  ASSERT_EQ(tab->dataArray.size(), 1u) << "only the class named by an id";
  EXPECT_EQ(tab->dataArray[0]->classID, classID);

  // Row 0 is the one kept class; opening it sends clazz!course for its id.
  tab->didSelectRowAtIndexPath(*tab->mainTableView, ui::IndexPath::forRow(0, 0));
  auto page = topOnceAnswered<MyStudyClassViewController>();
  ASSERT_NE(page, nullptr);
  auto asked = onlyRequest("clazz!course");
  EXPECT_EQ(asked["class_id"], classID);
  EXPECT_EQ(asked["user_id"], shelltest::kUserID);
  // The answer's order is kept: enrolment, then the boolean-id and null-id courses.
  ASSERT_EQ(page->dataArray.size(), 3u);
  EXPECT_EQ(page->dataArray[0]->user_course_id, enrolment);
  EXPECT_EQ(page->dataArray[1]->courseName, "依法行政概论");
  EXPECT_EQ(page->dataArray[1]->user_course_id, "-1") << "a boolean is no id: kept without one";
  EXPECT_EQ(page->dataArray[2]->courseName, "公文写作与处理");
  EXPECT_EQ(page->dataArray[2]->user_course_id, "-1") << "kept without its id";
  // Sorted as text, the two "-1" rows come before "uc 8301", which the next three checks rely on.
  auto links = rows({"select user_course_id from class_course where class_id = ? order by user_course_id", {classID}});
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(base::textOf(links[0]["user_course_id"]), "-1");
  EXPECT_EQ(base::textOf(links[1]["user_course_id"]), "-1");
  EXPECT_EQ(base::textOf(links[2]["user_course_id"]), enrolment);
  // The enrolment with its own id is stored once, as type 3.
  EXPECT_EQ(rows({"select * from user_course where user_course_id = ? and user_course_type = 3", {enrolment}}).size(),
            1u);

  // The members button asks clazz!user by the same class id.
  page->buttonClick(MyStudyClassViewController::kMembersTag);
  auto members = topOnceAnswered<PersonnelListViewController>();
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(onlyRequest("clazz!user")["class_id"], classID);
  EXPECT_EQ(members->list.size(), 1u);

  // Each answer is kept in one file of the json folder, named by the id.
  EXPECT_TRUE(cached("class_course_c801%2F%E7%94%B2%26class_id%3D9%2531.json")) << testing::PrintToString(cacheFiles());
  EXPECT_TRUE(cached("c801%2F%E7%94%B2%26class_id%3D9%2531_users.json")) << testing::PrintToString(cacheFiles());
  // Only "subject/" may be a folder, so no id's "/" made a subfolder.
  for (const std::string& name : cacheFiles()) EXPECT_TRUE(name == "subject/" || name.back() != '/') << name;
}

TEST_F(TextIdsTest, BoardsAndThreadsNamedByTextAreAskedForByThatText) {
  // Board and thread ids with spaces, "/", "&", "=" and "%" that a query must encode; their
  // "relation_id" and "thread_id" parts would clash with the real parameters if sent raw.
  const std::string board = "b 61/学&relation_id=9";
  const std::string thread = "t 6101/问&thread_id=9%31";
  // Boards with null, text, boolean and empty ids; the empty text is left out like the others.
  server().handle("discuss!list", [board](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"discuss",
                                       {{{"id", nullptr}, {"name", "空板"}, {"thread_count", 0}},
                                        {{"id", board}, {"name", "学习交流"}, {"thread_count", 1}},
                                        {{"id", true}, {"name", "真板"}, {"thread_count", 0}},
                                        {{"id", ""}, {"name", "无板"}, {"thread_count", 0}}}}});
  });
  // The thread kept does not name its board (no relation_id, or a boolean
  // for one): it is the board's it is listed under. Set before it is asked for.
  auto keptBoard = std::make_shared<std::optional<json>>();
  // Only the first thread has a text id; the boolean and missing ones are left out.
  server().handle("discuss!thread", [board, thread, keptBoard](const sample::RecordedRequest&) {
    json kept = {{"id", thread}, {"topic", "公文格式的疑问"}};
    // When keptBoard is nullopt the key is left off, giving the "no relation_id" form.
    if (*keptBoard) kept["relation_id"] = **keptBoard;
    return sample::jsonValueResponse({{"status", 1},
                                      {"thread",
                                       {kept,
                                        {{"id", true}, {"relation_id", board}, {"topic", "真帖"}},
                                        {{"relation_id", board}, {"topic", "缺帖"}}}}});
  });
  // Replies with a text id, no id and a null id; all three are shown.
  server().handle("discuss!reply", [board, thread](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"thread",
                                       {{{"id", thread}, {"relation_id", board}, {"content", "请问附件说明放在哪里？"}},
                                        {{"relation_id", board}, {"content", "放在正文之后。"}},
                                        {{"id", nullptr}, {"content", "同问"}}}}});
  });
  signInToLauncher();
  ASSERT_TRUE(ui().tap("交流分享")) << ui().lastError();
  auto boards = topOnceAnswered<TopicsViewController>();
  ASSERT_NE(boards, nullptr);
  ASSERT_EQ(boards->dataArray.size(), 1u) << "only the board named by an id";

  const std::vector<std::pair<const char*, std::optional<json>>> keptBoards = {
      {"no relation_id", std::nullopt}, {"relation_id true", json(true)}, {"relation_id false", json(false)}};
  // Each form runs one open of the thread list and one of its replies.
  for (const auto& [form, relation] : keptBoards) {
    SCOPED_TRACE(form);
    *keptBoard = relation;
    // Cleared so onlyRequest counts only this round's requests.
    server().clearRequests();
    // The list asks again each time it appears: opened, or shown again
    // when the replies before are left.
    if (std::dynamic_pointer_cast<ForumViewController>(launcherStack()->viewControllers().back()))
      ASSERT_TRUE(ui().back()) << ui().lastError();
    else
      ASSERT_TRUE(ui().tap("学习交流")) << ui().lastError();
    auto threads = topOnceAnswered<ForumContentViewController>();
    ASSERT_NE(threads, nullptr);
    // The board id goes out as relation_id whole, whatever form the kept thread's own relation_id
    // took.
    EXPECT_EQ(onlyRequest("discuss!thread")["relation_id"], board);
    ASSERT_EQ(threads->dataArray.size(), 1u) << "only the thread named by an id";

    threads->didSelectRowAtIndexPath(*threads->tableView, ui::IndexPath::forRow(0, 0));
    auto replies = topOnceAnswered<ForumViewController>();
    ASSERT_NE(replies, nullptr);
    auto asked = onlyRequest("discuss!reply");
    EXPECT_EQ(asked["thread_id"], thread);
    // relation_id is the board the thread was listed under, even when the thread gave none or a
    // boolean.
    EXPECT_EQ(asked["relation_id"], board);
    EXPECT_EQ(replies->dataArray.size(), 3u) << "every reply, with or without an id";
  }

  // Threads are cached by the board id and replies by the thread id, each percent-encoded as for
  // the class.
  EXPECT_TRUE(cached("discuss_thread_b%2061%2F%E5%AD%A6%26relation_id%3D9.json")) << testing::PrintToString(cacheFiles());
  EXPECT_TRUE(cached("discuss_reply_t%206101%2F%E9%97%AE%26thread_id%3D9%2531.json"))
      << testing::PrintToString(cacheFiles());
}

}  // namespace
}  // namespace communitytest
