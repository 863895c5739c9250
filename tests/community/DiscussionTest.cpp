// The discussion boards: the board list, a board's threads with their row
// heights and folds, the answer caches per board and per thread, the replies
// with the input panel, posting a reply and a new topic.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "community/ForumContentViewController.h"
#include "community/ForumViewCell.h"
#include "community/ForumViewController.h"
#include "community/PublishViewController.h"
#include "core/net/ReadBack.h"
#include "community/TopicsViewController.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/HttpManager.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

constexpr const char* kBoard = "61";
constexpr const char* kOtherBoard = "62";
constexpr const char* kTopic = "6101";

std::string characters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "字";
  return text;
}

class DiscussionTest : public CommunityTest {
 protected:
  void TearDown() override {
    boards.reset();
    threads.reset();
    replies.reset();
    CommunityTest::TearDown();
  }
  // Lets the list answers under way arrive and the screens settle.
  void settleAnswers() {
    waitForNetwork();
    ui().settle();
  }
  std::shared_ptr<ForumContentViewController> openBoard(const std::string& board, const std::string& name = "学习交流") {
    threads = push<ForumContentViewController>(ForumContentViewController::kSceneIdentifier,
                                               [&](ForumContentViewController& c) {
                                                 c.setRelationID(board);
                                                 c.setTitle(name);
                                               });
    settleAnswers();
    return threads;
  }
  std::shared_ptr<ForumViewController> openReplies(const std::string& board = kBoard,
                                                   const std::string& thread = kTopic) {
    replies = push<ForumViewController>(ForumViewController::kSceneIdentifier, [&](ForumViewController& c) {
      c.setRelationID(board);
      c.setThreadID(thread);
      c.setTitle("公文格式的疑问");
    });
    settleAnswers();
    return replies;
  }
  std::vector<std::string> topics() {
    std::vector<std::string> out;
    for (const auto& t : threads->dataArray) out.push_back(t->topic);
    return out;
  }
  std::vector<std::string> replyTexts() {
    std::vector<std::string> out;
    for (const auto& t : replies->dataArray) out.push_back(t->content);
    return out;
  }
  ForumViewCell* threadCell(int64_t row) {
    return dynamic_cast<ForumViewCell*>(threads->tableView->cellForRow(ui::IndexPath::forRow(row, 0)));
  }
  double rowHeight(int64_t row) { return threads->tableView->rectForRow(ui::IndexPath::forRow(row, 0)).height(); }
  // The board's threads answered from a fixture, in this order.
  void answerThreads(const json& list) {
    server().handle("discuss!thread", [list](const sample::RecordedRequest&) {
      return sample::jsonValueResponse({{"status", 1}, {"thread", list}});
    });
  }
  std::string cacheFile(const std::string& name) {
    return base::files::join(base::files::join(FileManager::sharedManager().QoDownloadPath(), "json"), name);
  }

  std::shared_ptr<TopicsViewController> boards;
  // Whether the overlay shows `text` within 2 s on the clock, what an
  // answer leads to running on the clock as it comes.
  bool showsSoon(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      loop().runFor(0.01);
      if (overlayText() == text) return true;
    }
    return false;
  }
  // Lets a post whose answer was lost fail (its failure comes a moment
  // later) and be read back.
  void readBack() {
    waitForNetwork();
    loop().runFor(HttpManager::kFailureDelay);
    waitForNetwork();
  }
  std::shared_ptr<ForumContentViewController> threads;
  std::shared_ptr<ForumViewController> replies;
};

TEST_F(DiscussionTest, TheBoardListShowsEachBoardWithItsThreadCountAndOpensItsThreads) {
  signInToLauncher();
  ASSERT_TRUE(ui().tap("交流分享")) << ui().lastError();
  ui().settle();
  settleAnswers();
  boards = std::dynamic_pointer_cast<TopicsViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(boards, nullptr);
  ASSERT_EQ(boards->dataArray.size(), 2u);
  const std::string screen = ui().describe();
  EXPECT_NE(screen.find("label \"学习交流\" | label \"(共1个热帖)\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("label \"意见建议\" | label \"(共0个热帖)\""), std::string::npos) << screen;
  EXPECT_EQ(server().requestsFor("discuss!list").size(), 1u);

  ASSERT_TRUE(ui().tap("意见建议")) << ui().lastError();
  ui().settle();
  settleAnswers();
  threads = std::dynamic_pointer_cast<ForumContentViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(threads, nullptr);
  EXPECT_EQ(threads->title(), "意见建议");
  EXPECT_EQ(threads->relationID, kOtherBoard);
  EXPECT_EQ(server().requestsFor("discuss!thread").back().param("relation_id"), kOtherBoard);
  EXPECT_TRUE(threads->dataArray.empty());

  // A new topic, then back: both lists are asked for again and show it.
  ASSERT_TRUE(ui().tap("@compose")) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().type(ui().resolve("@titleText"), "新话题")) << ui().lastError();
  ASSERT_TRUE(ui().type(ui().resolve("@contentText"), "内容")) << ui().lastError();
  ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
  ASSERT_TRUE(answered("discuss!post", "提交成功！"));
  ui().settle();
  settleAnswers();
  EXPECT_EQ(launcherStack()->viewControllers().back(), threads) << "an accepted topic closes the screen";
  EXPECT_EQ(topics(), std::vector<std::string>{"新话题"});
  threads.reset();
  popTop();
  settleAnswers();
  EXPECT_EQ(server().requestsFor("discuss!list").size(), 2u);
  EXPECT_NE(ui().describe().find("label \"意见建议\" | label \"(共1个热帖)\""), std::string::npos) << ui().describe();
}

TEST_F(DiscussionTest, RowsAreAsHighAsTheirTextsAndLongTextsFoldToWhatFitsIn72Points) {
  signInToLauncher();
  // 20 wide characters fill a line of 300 points at 15 pt; a line is 18
  // points high, the one-line titles at 17 pt are 20.
  answerThreads(json::array({
      {{"id", 1}, {"topic", "四行"}, {"content", characters(80)}, {"post_time", "2026-01-04 20:00:00"},
       {"realname", "张伟"}, {"browse_count", 3}, {"reply_count", 1}},
      {{"id", 2}, {"topic", "六行"}, {"content", characters(120)}, {"post_time", "2026-01-04"}},
      {{"id", 3}, {"topic", "空白"}, {"content", "   "}},
      {{"id", 4}, {"topic", "无内容"}, {"content", ""}},
  }));
  ASSERT_NE(openBoard(kBoard), nullptr);
  ASSERT_EQ(threads->dataArray.size(), 4u);
  struct Row {
    double height;
    bool button;
    double contentH;
  };
  const std::vector<Row> expected = {{20 + 72 + 70, false, 72}, {20 + 72 + 95, true, 72}, {20 + 56, false, 0},
                                     {20 + 56, false, 0}};
  for (size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_DOUBLE_EQ(rowHeight(static_cast<int64_t>(row)), expected[row].height);
    ForumViewCell* cell = threadCell(static_cast<int64_t>(row));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(!cell->contentButton->isHidden(), expected[row].button);
    EXPECT_DOUBLE_EQ(cell->contentLabelHeightLayout->constant, expected[row].contentH + 2);
    EXPECT_DOUBLE_EQ(cell->contentButtonHeightLayout->constant, expected[row].button ? 20 : 0);
    EXPECT_DOUBLE_EQ(cell->contentButtonTopLayout->constant, expected[row].contentH != 0 ? 5 : 0);
  }
  ForumViewCell* folded = threadCell(1);
  ASSERT_NE(folded->contentButton->currentImage(), nullptr);
  EXPECT_EQ(folded->contentButton->currentImage()->name, ForumViewCell::kOpenImage);
  EXPECT_EQ(folded->contentButton->tag, ForumViewCell::kFoldedTag);
  EXPECT_EQ(threadCell(0)->timeLabel->text(), "2026-01-04") << "the date without the time";
  EXPECT_EQ(threadCell(1)->timeLabel->text(), "2026-01-04") << "a time without a space shows whole";
  EXPECT_EQ(threadCell(0)->browseLabel->text(), "浏览 3");
  EXPECT_EQ(threadCell(0)->replyLabel->text(), "回复 1");
  EXPECT_EQ(threadCell(0)->nameLabel->text(), "张伟");
}

TEST_F(DiscussionTest, AnUnfoldedThreadStaysOpenWhileScrolledAndFoldsAgainWhenTheScreenComesBack) {
  signInToLauncher();
  json list = json::array();
  list.push_back({{"id", 1}, {"relation_id", 61}, {"topic", "长文"}, {"content", characters(120)}});
  for (int i = 2; i <= 12; ++i) list.push_back({{"id", i}, {"relation_id", 61}, {"topic", "短文"}, {"content", "一行"}});
  answerThreads(list);
  ASSERT_NE(openBoard(kBoard), nullptr);
  // The row reads as far as its four lines show.
  EXPECT_NE(ui().describe().find("\"" + characters(80) + "…\""), std::string::npos) << ui().describe();

  ASSERT_TRUE(ui().tap(threadCell(0)->contentButton.get())) << ui().lastError();
  ui().settle();
  EXPECT_DOUBLE_EQ(rowHeight(0), 20 + 108 + 95) << "all six lines";
  EXPECT_EQ(threadCell(0)->contentButton->currentImage()->name, ForumViewCell::kCloseImage);
  EXPECT_EQ(threadCell(0)->contentButton->tag, ForumViewCell::kUnfoldedTag);
  EXPECT_NE(ui().describe().find("\"" + characters(120) + "\""), std::string::npos) << "the whole text";

  ASSERT_TRUE(ui().scroll(threads->tableView.get(), {0, 2000}));
  EXPECT_EQ(threadCell(0), nullptr) << "scrolled out of view";
  ASSERT_TRUE(ui().scroll(threads->tableView.get(), {0, -2000}));
  ASSERT_NE(threadCell(0), nullptr);
  EXPECT_DOUBLE_EQ(rowHeight(0), 20 + 108 + 95);
  EXPECT_EQ(threadCell(0)->contentButton->tag, ForumViewCell::kUnfoldedTag);

  // Folding again by the same button.
  ASSERT_TRUE(ui().tap(threadCell(0)->contentButton.get())) << ui().lastError();
  ui().settle();
  EXPECT_DOUBLE_EQ(rowHeight(0), 20 + 72 + 95);
  ASSERT_TRUE(ui().tap(threadCell(0)->contentButton.get())) << ui().lastError();
  ui().settle();
  EXPECT_DOUBLE_EQ(rowHeight(0), 20 + 108 + 95);

  // A screen over the list and back: the list is asked for again, folded.
  pushScreen(std::make_shared<BaseViewController>());
  popTop();
  settleAnswers();
  EXPECT_DOUBLE_EQ(rowHeight(0), 20 + 72 + 95);
  EXPECT_EQ(threadCell(0)->contentButton->tag, ForumViewCell::kFoldedTag);
}

TEST_F(DiscussionTest, OfflineEachBoardAndEachThreadShowsItsOwnLastAnswer) {
  signInToLauncher();
  ASSERT_TRUE(hub().login.load() != nullptr);
  // A topic on the other board, so that both boards have threads.
  bool posted = false;
  auto topic = std::make_shared<Thread>();
  topic->relationID = kOtherBoard;
  topic->userID = hub().login.load()->ID;
  topic->ID = "0";
  topic->topic = "建议";
  topic->content = "多开网课";
  hub().doPostDiscuss(topic, [&](bool ok) { posted = ok; });
  ASSERT_TRUE(answered("discuss!post", "提交成功！"));
  ASSERT_TRUE(posted);

  ASSERT_NE(openBoard(kBoard), nullptr);
  EXPECT_EQ(topics(), std::vector<std::string>{"公文格式的疑问"});
  threads.reset();
  popTop();
  ASSERT_NE(openReplies(), nullptr);
  EXPECT_EQ(replyTexts().size(), 2u);
  replies.reset();
  popTop();
  ASSERT_NE(openBoard(kOtherBoard, "意见建议"), nullptr);
  EXPECT_EQ(topics(), std::vector<std::string>{"建议"});
  threads.reset();
  popTop();
  EXPECT_TRUE(base::files::exists(cacheFile("discuss_thread_61.json")));
  EXPECT_TRUE(base::files::exists(cacheFile("discuss_thread_62.json")));
  EXPECT_TRUE(base::files::exists(cacheFile("discuss_reply_6101.json")));

  offline();
  ASSERT_NE(openBoard(kBoard), nullptr);
  EXPECT_EQ(topics(), std::vector<std::string>{"公文格式的疑问"}) << "not the other board's, not the replies";
  threads.reset();
  popTop();
  ASSERT_NE(openReplies(), nullptr);
  EXPECT_EQ(replyTexts(), (std::vector<std::string>{"请问附件说明放在哪里？", "放在正文之后、落款之前。"}));
  replies.reset();
  popTop();
  ASSERT_NE(openReplies(kBoard, "9999"), nullptr);
  EXPECT_TRUE(replies->dataArray.empty()) << "a thread never opened has nothing stored";
}

TEST_F(DiscussionTest, AReplyPostsItsFieldsUnchangedAndTheRepliesAreAskedForWithType2) {
  signInToLauncher();
  ASSERT_NE(openReplies(), nullptr);
  ASSERT_EQ(server().requestsFor("discuss!reply").size(), 1u);
  EXPECT_EQ(server().requestsFor("discuss!reply")[0].param("type"), "1");
  EXPECT_EQ(server().requestsFor("discuss!reply")[0].param("thread_id"), kTopic);
  EXPECT_EQ(server().requestsFor("discuss!reply")[0].param("relation_id"), kBoard);
  ASSERT_EQ(replies->dataArray.size(), 2u);
  EXPECT_EQ(replies->dataArray[0]->topic, "公文格式的疑问") << "the thread itself first";

  const std::string text = "It's \"fine\" & 好 + 100%";
  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ASSERT_TRUE(ui().type(text)) << ui().lastError();
  ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
  ASSERT_TRUE(answered("discuss!post", "提交成功！"));
  const auto sent = server().requestsFor("discuss!post").back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.param("relation_id"), kBoard);
  EXPECT_EQ(sent.param("thread_id"), kTopic);
  EXPECT_EQ(sent.param("user_id"), hub().login.load()->ID);
  EXPECT_EQ(sent.param("content"), text);
  EXPECT_EQ(sent.params.count("topic"), 0u) << "a reply has no title";
  settleAnswers();
  ASSERT_EQ(server().requestsFor("discuss!reply").size(), 2u);
  EXPECT_EQ(server().requestsFor("discuss!reply")[1].param("type"), "2");
  ASSERT_EQ(replies->dataArray.size(), 3u);
  EXPECT_EQ(replies->dataArray.back()->content, text);

  // A long press on a reply's text copies it (once the overlay has gone).
  loop().runFor(2.1);
  auto* cell = replies->tableView->cellForRow(ui::IndexPath::forRow(2, 0));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(ui().longPress(cell->contentView().viewWithTag(ForumViewController::kContentTag))) << ui().lastError();
  ASSERT_TRUE(ui().tap("复制")) << ui().lastError();
  EXPECT_EQ(ui::Pasteboard::general().string, text);
}

TEST_F(DiscussionTest, PostAnswersOtherThanOneFailAndTheRepliesAreStillReloaded) {
  signInToLauncher();
  ASSERT_NE(openReplies(), nullptr);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* overlay;
  };
  const std::vector<Case> cases = {
      {"1", [&] { server().handle("discuss!post", [](auto&) { return sample::textResponse("1"); }); }, "提交成功！"},
      {"0", [&] { server().handle("discuss!post", [](auto&) { return sample::textResponse("0"); }); }, "提交失败！"},
      {"empty", [&] { server().handle("discuss!post", [](auto&) { return sample::textResponse(""); }); }, "提交失败！"},
      {"1 with HTTP 500",
       [&] { server().handle("discuss!post", [](auto&) { return sample::textResponse("1", 500); }); }, "提交失败！"},
      // Its answer lost, and nothing on the board: unknown, never failed.
      {"dropped", [&] { server().setControl("discuss!post", {.dropAfterBytes = 0}); }, readback::kUnknownPostText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server().clearControls();
    c.arrange();
    const size_t reloads = server().requestsFor("discuss!reply").size();
    ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
    ASSERT_TRUE(ui().type("回复")) << ui().lastError();
    ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
    if (c.overlay == std::string(readback::kUnknownPostText))
      EXPECT_TRUE(toldAfterReadingBack(c.overlay));
    else
      EXPECT_TRUE(answered("discuss!post", c.overlay)) << overlayText();
    settleAnswers();
    // (A post whose answer was lost is read back from the replies first.)
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("discuss!reply").size() > reloads; }));
    waitForNetwork();
    EXPECT_EQ(server().requestsFor("discuss!reply").back().param("type"), "2");
    loop().runFor(2.5);
    ui().settle();
  }

  // Offline nothing is sent; the failure shows and the reload finds the
  // stored replies.
  offline();
  const size_t posts = server().requestsFor("discuss!post").size();
  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ASSERT_TRUE(ui().type("回复")) << ui().lastError();
  ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
  loop().runFor(0.5);
  EXPECT_EQ(overlayText(), "提交失败！");
  EXPECT_EQ(server().requestsFor("discuss!post").size(), posts);
  EXPECT_FALSE(replies->dataArray.empty());
}

TEST_F(DiscussionTest, TheInputPanelRidesOnTheKeyboardAndThePostButtonFollowsTheText) {
  signInToLauncher();
  ASSERT_NE(openReplies(), nullptr);
  const double height = replies->view()->bounds().height();
  EXPECT_DOUBLE_EQ(replies->inputViewBottomLayout->constant, ForumViewController::kHiddenBottom);
  EXPECT_GE(replies->inputPanel->frame().y(), height) << "out of sight";
  EXPECT_TRUE(replies->maskView->isHidden());

  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ui().settle();
  EXPECT_FALSE(replies->maskView->isHidden());
  EXPECT_TRUE(replies->textView->isFirstResponder());
  EXPECT_DOUBLE_EQ(replies->inputViewBottomLayout->constant, ui::Keyboard::shared().height);
  EXPECT_DOUBLE_EQ(replies->inputPanel->frame().maxY(), height - ui::Keyboard::shared().height) << "on the keyboard";
  EXPECT_FALSE(replies->postButton->isEnabled());
  EXPECT_EQ(replies->postButton->titleColorForState(ui::StateNormal), ui::Color::rgb(156, 156, 156));

  ASSERT_TRUE(ui().type("好")) << ui().lastError();
  EXPECT_TRUE(replies->postButton->isEnabled());
  EXPECT_EQ(replies->postButton->titleColorForState(ui::StateNormal), ui::Color::blackColor());
  ASSERT_TRUE(ui().deleteBackward());
  EXPECT_FALSE(replies->postButton->isEnabled());
  ASSERT_TRUE(ui().type("留着")) << ui().lastError();

  // Closing: the panel goes at once; the mask once the keyboard has gone.
  ASSERT_TRUE(ui().tap("@closeInput")) << ui().lastError();
  EXPECT_DOUBLE_EQ(replies->inputViewBottomLayout->constant, ForumViewController::kHiddenBottom);
  EXPECT_GE(replies->inputPanel->frame().y(), height);
  EXPECT_FALSE(replies->maskView->isHidden()) << "while the keyboard goes";
  loop().runFor(ui::Keyboard::shared().animationDuration + 0.01);
  EXPECT_TRUE(replies->maskView->isHidden());

  // Opening again starts from an empty text.
  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ui().settle();
  EXPECT_EQ(replies->textView->text(), "");
  EXPECT_FALSE(replies->postButton->isEnabled());

  // Off screen the keyboard moves nothing.
  ASSERT_TRUE(ui().tapAt({160, 100})) << ui().lastError();
  EXPECT_DOUBLE_EQ(replies->inputViewBottomLayout->constant, ForumViewController::kHiddenBottom) << "the mask closes";
  ui().settle();
  auto cover = std::make_shared<BaseViewController>();
  pushScreen(cover);
  auto field = std::make_shared<ui::TextField>(ui::Rect{10, 100, 200, 30});
  cover->view()->addSubview(field);
  ASSERT_TRUE(ui().focus(field.get())) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui::Keyboard::shared().isVisible());
  EXPECT_DOUBLE_EQ(replies->inputViewBottomLayout->constant, ForumViewController::kHiddenBottom);
}

TEST_F(DiscussionTest, ANewTopicPostsThreadIdZeroWithItsTitleAndARefusedOneKeepsTheTexts) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);
  server().handle("discuss!post", [](auto&) { return sample::textResponse("0"); });
  ASSERT_TRUE(ui().tap("@compose")) << ui().lastError();
  ui().settle();
  auto publish = std::dynamic_pointer_cast<PublishViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(publish, nullptr);
  EXPECT_EQ(publish->relationID, kBoard);
  ASSERT_TRUE(ui().type(publish->titleText.get(), "标题 & 'x'")) << ui().lastError();
  ASSERT_TRUE(ui().type(publish->contentText.get(), "正文")) << ui().lastError();
  ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
  ASSERT_TRUE(answered("discuss!post", "提交失败！"));
  const auto sent = server().requestsFor("discuss!post").back();
  EXPECT_EQ(sent.param("thread_id"), "0");
  EXPECT_EQ(sent.param("topic"), "标题 & 'x'");
  EXPECT_EQ(sent.param("content"), "正文");
  EXPECT_EQ(sent.param("relation_id"), kBoard);
  ui().settle();
  EXPECT_EQ(launcherStack()->viewControllers().back(), publish) << "refused: the screen stays";
  EXPECT_EQ(publish->titleText->text(), "标题 & 'x'");
  EXPECT_EQ(publish->contentText->text(), "正文");

  // Accepted after the member went back: the list is not closed.
  loop().runFor(2.1);
  server().handle("discuss!post", [](auto&) { return sample::textResponse("1"); });
  server().setControl("discuss!post", {.delaySeconds = 0.5});
  ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("discuss!post").size() == 2; }));
  popTop();
  // The answer comes half a second later (real time); what it leads to runs
  // on the clock.
  waitForNetwork();
  ASSERT_TRUE(showsSoon("提交成功！"));
  ui().settle();
  EXPECT_EQ(launcherStack()->viewControllers().back(), threads);
}

// A new topic whose answer is out is stored once: a second tap on the send
// button, or one on a compose screen opened after the first was left,
// sends nothing and says so.
TEST_F(DiscussionTest, ANewTopicWhoseAnswerIsOutIsPostedOnceWhateverScreenSendsIt) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);
  auto compose = [&]() -> std::shared_ptr<PublishViewController> {
    if (!ui().tap("@compose")) return nullptr;
    ui().settle();
    auto publish = std::dynamic_pointer_cast<PublishViewController>(launcherStack()->viewControllers().back());
    if (publish) {
      EXPECT_TRUE(ui().type(publish->titleText.get(), "一次")) << ui().lastError();
      EXPECT_TRUE(ui().type(publish->contentText.get(), "只发一次")) << ui().lastError();
    }
    return publish;
  };
  {
    testsupport::HeldAnswer held(server(), "discuss!post");
    ASSERT_NE(compose(), nullptr);
    ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return requests("discuss!post") == 1; }));
    EXPECT_FALSE(ui().tap("@send"));
    EXPECT_NE(ui().lastError().find("not sent: a topic posted to this board"), std::string::npos) << ui().lastError();
    popTop();
    // The board's threads are asked for again as it shows.
    ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
    ASSERT_NE(compose(), nullptr) << ui().lastError();
    EXPECT_FALSE(ui().tap("@send"));
    EXPECT_NE(ui().lastError().find("not sent: a topic posted to this board"), std::string::npos) << ui().lastError();
  }
  waitForNetwork();
  EXPECT_TRUE(showsSoon("提交成功！"));
  EXPECT_EQ(requests("discuss!post"), 1u);
}

// A reply goes out once per topic: while its answer is out, a post from the
// panel opened again or from the topic opened again sends nothing and says
// so; a reply to another topic goes out meanwhile.
TEST_F(DiscussionTest, AReplyWhoseAnswerIsOutIsPostedOnceWhateverPanelOrScreenSendsIt) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);  // each topic is left back to the board
  ASSERT_NE(openReplies(), nullptr);
  auto reply = [&](const std::string& text) {
    if (!ui().tap("写回复") || !ui().type(text)) return false;
    const bool tapped = ui().tap("@postButton");
    ui().settle();  // the keyboard goes, and the mask with it
    return tapped;
  };
  {
    testsupport::HeldAnswer held(server(), "discuss!post");
    ASSERT_TRUE(reply("只回一次")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return requests("discuss!post") == 1; }));
    EXPECT_FALSE(reply("又回一次"));
    EXPECT_NE(ui().lastError().find("not sent: a reply to this topic"), std::string::npos) << ui().lastError();

    // Opened again while the post is out (its replies come; the post
    // stays out).
    auto reopen = [&](const std::string& thread) {
      replies.reset();
      popTop();
      replies = push<ForumViewController>(ForumViewController::kSceneIdentifier, [&](ForumViewController& c) {
        c.setRelationID(kBoard);
        c.setThreadID(thread);
      });
      EXPECT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
      ui().settle();
    };
    reopen(kTopic);
    EXPECT_FALSE(reply("再回一次"));
    EXPECT_NE(ui().lastError().find("not sent: a reply to this topic"), std::string::npos) << ui().lastError();
    reopen("6199");
    ASSERT_TRUE(reply("别的帖子")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return requests("discuss!post") == 2; })) << "another topic is not held";
  }
  waitForNetwork();
  loop().runFor(2.5);
  EXPECT_EQ(requests("discuss!post"), 2u);
  replies.reset();
  popTop();
  ASSERT_NE(openReplies(), nullptr);
  const std::vector<std::string> texts = replyTexts();
  EXPECT_EQ(texts.back(), "只回一次") << "the server holds it once";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "只回一次"), 1);
}

// A post whose answer was lost is read back from the board before the
// member is told. Seen there, it is the member's (a topic closes its
// screen, a reply shows). Not seen, or the board not read, its outcome is
// unknown (never "failed", which would invite it twice) and the texts
// stay; posted again, the same post looks first: there, it is not posted a
// second time; not there, it goes now.
TEST_F(DiscussionTest, APostWhoseAnswerWasLostIsReadBackFromTheBoard) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);
  auto compose = [&](const std::string& title) -> std::shared_ptr<PublishViewController> {
    if (!ui().tap("@compose")) return nullptr;
    ui().settle();
    auto publish = std::dynamic_pointer_cast<PublishViewController>(launcherStack()->viewControllers().back());
    if (publish) {
      EXPECT_TRUE(ui().type(publish->titleText.get(), title)) << ui().lastError();
      EXPECT_TRUE(ui().type(publish->contentText.get(), "正文")) << ui().lastError();
    }
    return publish;
  };
  auto listedOnce = [&](const std::string& title) {
    settleAnswers();
    const std::vector<std::string> listed = topics();
    return std::count(listed.begin(), listed.end(), title) == 1;
  };

  // Acted on, then cut: found on the board.
  server().setControl("discuss!post", {.actThenCut = true});
  auto publish = compose("断了也发出");
  ASSERT_NE(publish, nullptr);
  uint64_t mark = shownMark();
  ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
  letReadBackLook();
  EXPECT_EQ(timesShown(mark, "提交成功！"), 1u) << testing::PrintToString(shownSince(mark));
  ui().settle();
  EXPECT_EQ(launcherStack()->viewControllers().back(), threads) << "the topic is posted: the screen closed";
  EXPECT_TRUE(listedOnce("断了也发出"));
  EXPECT_EQ(requests("discuss!post"), 1u);

  // Not seen (cut before it was acted on), or the board not read (acted
  // on): unknown, the texts stay. Posted again, it looks first.
  for (const char* title : {"没发出", "不知道"}) {
    SCOPED_TRACE(title);
    const bool acted = std::string(title) == "不知道";
    const size_t posts = requests("discuss!post");
    server().clearControls();
    server().setControl("discuss!post", acted ? sample::Control{.actThenCut = true} : sample::Control{.cut = true});
    if (acted) server().setControl("discuss!thread", {.status = 500});
    publish = compose(title);
    ASSERT_NE(publish, nullptr);
    mark = shownMark();
    ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
    letReadBackLook();
    EXPECT_EQ(timesShown(mark, readback::kUnknownPostText), 1u) << testing::PrintToString(shownSince(mark));
    EXPECT_EQ(timesShown(mark, "提交失败！"), 0u);
    EXPECT_EQ(launcherStack()->viewControllers().back(), publish);
    EXPECT_EQ(publish->titleText->text(), title);
    EXPECT_EQ(requests("discuss!post"), posts + 1);

    server().clearControls();
    loop().runFor(2.5);
    mark = shownMark();
    ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
    letReadBackLook();
    EXPECT_EQ(timesShown(mark, "提交成功！"), 1u) << testing::PrintToString(shownSince(mark));
    EXPECT_EQ(requests("discuss!post"), posts + (acted ? 1 : 2)) << "posted again only when the board lacks it";
    ui().settle();
    EXPECT_EQ(launcherStack()->viewControllers().back(), threads);
    EXPECT_TRUE(listedOnce(title));
    loop().runFor(2.5);
  }
  publish.reset();
  popTop();

  // A reply, acted on then cut: found among the topic's replies, shown.
  ASSERT_NE(openReplies(), nullptr);
  ui().close();  // the launcher's notice, should its answer have come late
  server().setControl("discuss!post", {.actThenCut = true});
  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ASSERT_TRUE(ui().type("断了也回复")) << ui().lastError();
  mark = shownMark();
  ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
  letReadBackLook();
  EXPECT_EQ(timesShown(mark, "提交成功！"), 1u);
  settleAnswers();
  EXPECT_EQ(replyTexts().back(), "断了也回复");
  EXPECT_EQ(requests("discuss!post"), 5u) << "each post went out once";
  loop().runFor(2.5);

  // The same reply again, its answer lost and never stored: the earlier
  // one on the server is not taken for it.
  server().setControl("discuss!post", {.cut = true});
  ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
  ASSERT_TRUE(ui().type("断了也回复")) << ui().lastError();
  mark = shownMark();
  ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
  letReadBackLook();
  EXPECT_EQ(timesShown(mark, "提交成功！"), 0u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(timesShown(mark, readback::kUnknownPostText), 1u);
}

// A topic whose outcome was unknown is settled by the board that shows it:
// the same topic posted again afterwards is the member's next one and goes
// out, and the board then holds both.
TEST_F(DiscussionTest, TheSameTopicAfterTheBoardShowedTheUnknownOneIsANewPost) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);
  const std::string title = "好";
  auto post = [&] {
    ASSERT_TRUE(ui().tap("@compose")) << ui().lastError();
    ui().settle();
    auto publish = std::dynamic_pointer_cast<PublishViewController>(launcherStack()->viewControllers().back());
    ASSERT_NE(publish, nullptr);
    ASSERT_TRUE(ui().type(publish->titleText.get(), title)) << ui().lastError();
    ASSERT_TRUE(ui().type(publish->contentText.get(), "正文")) << ui().lastError();
    ASSERT_TRUE(ui().tap("@send")) << ui().lastError();
    letReadBackLook();
    ui().settle();
  };
  auto listed = [&] {
    const std::vector<std::string> shown = topics();
    return std::count(shown.begin(), shown.end(), title);
  };

  server().setControl("discuss!post", {.actThenCut = true});
  server().setControl("discuss!thread", {.status = 500});
  uint64_t mark = shownMark();
  post();
  EXPECT_EQ(timesShown(mark, readback::kUnknownPostText), 1u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(requests("discuss!post"), 1u);
  server().clearControls();
  loop().runFor(2.5);
  popTop();  // the board shows again, read afresh
  settleAnswers();
  ASSERT_EQ(listed(), 1) << "the board shows it";

  mark = shownMark();
  post();
  EXPECT_EQ(timesShown(mark, "提交成功！"), 1u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(requests("discuss!post"), 2u) << "posted again on purpose: it goes";
  EXPECT_EQ(launcherStack()->viewControllers().back(), threads);
  settleAnswers();
  EXPECT_EQ(listed(), 2) << "two on the server";
}

// A thread id of 0 names no thread: sent, it would be a new topic with an
// empty title. Nothing goes out and the page says so.
TEST_F(DiscussionTest, AReplyToAThreadWhoseIdReadsAsZeroSendsNothingAndSaysSo) {
  signInToLauncher();
  ASSERT_NE(openBoard(kBoard), nullptr);  // each topic is left back to the board
  for (const char* id : {"0", "00", " 0", "0.0"}) {
    SCOPED_TRACE(id);
    ASSERT_NE(openReplies(kBoard, id), nullptr);
    ASSERT_TRUE(ui().tap("写回复")) << ui().lastError();
    ASSERT_TRUE(ui().type("回复")) << ui().lastError();
    ASSERT_TRUE(ui().tap("@postButton")) << ui().lastError();
    EXPECT_EQ(overlayText(), ForumViewController::kNoThreadText);
    waitForNetwork();
    EXPECT_EQ(requests("discuss!post"), 0u);
    loop().runFor(2.5);
    replies.reset();
    popTop();
  }
}

}  // namespace
}  // namespace communitytest
