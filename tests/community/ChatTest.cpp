// The class chat: opening from the table or the server, the 5-second poll,
// paging back, overlapping answers, deletions, sending, the input bar, the
// emoticons and the message rows.
#include <algorithm>
#include <sstream>

#include "community/ChatViewController.h"
#include "community/InputViewController.h"
#include "community/Message.h"
#include "community/MessageCell.h"
#include "core/net/ReadBack.h"
#include "core/model/Chat.h"
#include "platform/base/Dates.h"
#include "platform/base/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Terminal.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HomeOnSmallDisk.h"
#include "tests/support/Shell.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

class ChatTest : public CommunityTest {
 protected:
  // The screen holds the poll's timer: it must go while the run loop lives.
  void TearDown() override {
    chat.reset();
    CommunityTest::TearDown();
  }
  std::shared_ptr<ChatViewController> openChat() {
    chat = push<ChatViewController>(ChatViewController::kSceneIdentifier, [](ChatViewController& c) {
      c.setRelationID(kClass);
      c.setTitle("班级交流");
    });
    return chat;
  }
  std::vector<int64_t> shown() {
    std::vector<int64_t> ids;
    for (const auto& c : chat->list) ids.push_back(c->ID);
    return ids;
  }
  std::vector<int64_t> stored(const std::string& relation = kClass) {
    std::vector<int64_t> ids;
    for (const json& row : rows({"select id from chat where relation_id = ? order by id", {relation}}))
      ids.push_back(row["id"].get<int64_t>());
    return ids;
  }
  void storeRows(int first, int last, const std::string& relation = kClass) {
    for (int id = first; id <= last; ++id)
      sql({"insert into chat (id, relation_id, user_id, realname, content, avatar, create_time) values "
           "(?, ?, '10002', '李娜', ?, '', '2026-01-05 09:00:00')",
           {id, relation, "消息" + std::to_string(id)}});
  }
  // Lets the answers under way arrive, then the redraw 1.0 s later.
  void letAnswersArrive() {
    waitForNetwork();
    loop().runFor(1.0);
    ui().settle();
  }
  std::shared_ptr<ChatViewController> chat;
};

TEST_F(ChatTest, AClassWithoutRowsAsksTheServerAndStoresWhatComes) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  auto asked = server().requestsFor("chat")[0];
  EXPECT_EQ(asked.param("relation_id"), kClass);
  EXPECT_EQ(asked.param("id"), "0");
  EXPECT_EQ(asked.param("count"), "20");
  EXPECT_EQ(asked.param("type"), "2");
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 2; }));
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{7001, 7002})) << "lowest id first";
  EXPECT_EQ(stored(), (std::vector<int64_t>{7001, 7002}));
  EXPECT_DOUBLE_EQ(chat->messageList->contentOffset().y, -64) << "two messages fit: the content starts below the bars";
  EXPECT_NE(ui().describe().find("chat from 李娜"), std::string::npos) << ui().describe();
  EXPECT_NE(ui().describe().find("chat mine 张伟"), std::string::npos);
}

TEST_F(ChatTest, FortyFiveRowsOpenFromTheTableAndPageBackInTwentiesThenSayAllIsLoaded) {
  signInToLauncher();
  storeRows(1, 45);
  ASSERT_NE(openChat(), nullptr);
  EXPECT_EQ(shown().size(), 20u);
  EXPECT_EQ(shown().front(), 26);
  EXPECT_EQ(shown().back(), 45);
  EXPECT_EQ(requests("chat"), 0u) << "opened from the table alone";
  const double bottom = chat->messageList->contentSize().height - chat->messageList->bounds().height();
  EXPECT_DOUBLE_EQ(chat->messageList->contentOffset().y, bottom) << "scrolled to the bottom";

  ASSERT_TRUE(ui().pullToRefresh(chat->messageList.get())) << ui().lastError();
  EXPECT_EQ(shown().size(), 40u);
  EXPECT_EQ(shown().front(), 6);
  ASSERT_TRUE(ui().pullToRefresh(chat->messageList.get())) << ui().lastError();
  EXPECT_EQ(shown().size(), 45u);
  EXPECT_EQ(shown().front(), 1);
  EXPECT_TRUE(std::is_sorted(chat->list.begin(), chat->list.end(), [](auto& a, auto& b) { return a->ID < b->ID; }));
  const double pulled = loop().now();
  ASSERT_TRUE(ui().pullToRefresh(chat->messageList.get())) << ui().lastError();
  loop().runFor(pulled + 0.9 - loop().now());
  EXPECT_NE(overlayText(), ChatViewController::kAllLoadedText);
  loop().runFor(0.2);
  EXPECT_EQ(overlayText(), ChatViewController::kAllLoadedText);
  EXPECT_EQ(shown().size(), 45u);
  EXPECT_EQ(requests("chat"), 0u) << "paging back never asks the server";
}

TEST_F(ChatTest, APullDownOnAnEmptyListSaysAllIsLoaded) {
  signInToLauncher();
  offline();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  ASSERT_TRUE(chat->list.empty());
  ASSERT_TRUE(ui().pullToRefresh(chat->messageList.get())) << ui().lastError();
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), ChatViewController::kAllLoadedText);
}

TEST_F(ChatTest, ThePollComesEveryFiveSecondsWhileShownOnceAndStopsOnLeaving) {
  signInToLauncher();
  storeRows(1, 3);
  const double appeared = loop().now();
  ASSERT_NE(openChat(), nullptr);
  server().clearRequests();
  loop().runFor(appeared + 4.95 - loop().now());
  waitForNetwork();
  EXPECT_EQ(requests("chat"), 0u) << "the first poll comes 5 s after the screen appeared";
  loop().runFor(0.05);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  EXPECT_EQ(server().requestsFor("chat")[0].param("id"), "3") << "the newest local id";
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{1, 2, 3, 7001, 7002}));

  // A screen over the chat stops the poll; coming back starts one timer.
  auto cover = std::make_shared<BaseViewController>();
  pushScreen(cover);
  server().clearRequests();
  loop().runFor(12);
  waitForNetwork();
  EXPECT_EQ(requests("chat"), 0u);
  const double back = loop().now();
  popTop();
  server().clearRequests();
  loop().runFor(back + 4.95 - loop().now());
  waitForNetwork();
  EXPECT_EQ(requests("chat"), 0u) << "not before 5 s";
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  ASSERT_TRUE(loop().runUntil([&] { return !chat->pollRunning; }, 20.0));
  loop().runFor(5.0);
  waitForNetwork();
  EXPECT_EQ(requests("chat"), 2u) << "one timer: one poll per 5 s";

  // Told twice that it appears, the screen still keeps one timer.
  auto first = chat->timer;
  chat->viewWillAppear(false);
  EXPECT_FALSE(first->isValid());
  EXPECT_TRUE(chat->timer->isValid());

  popTop();
  EXPECT_FALSE(chat->timer);
  server().clearRequests();
  loop().runFor(20);
  waitForNetwork();
  EXPECT_EQ(requests("chat"), 0u) << "leaving stops the poll";
}

TEST_F(ChatTest, APollStillOutIsNotSentAgainAndOverlappingAnswersShowEachMessageOnce) {
  signInToLauncher();
  storeRows(1, 2);
  ASSERT_NE(openChat(), nullptr);
  // The poll answers slowly; ticks meanwhile send nothing.
  server().setControl("chat", {.delaySeconds = 1.0});
  server().clearRequests();
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  loop().runFor(10.0);
  // Meanwhile the member sends: the send's answer and the slow poll's both
  // carry 7001 and 7002.
  ASSERT_TRUE(ui().type(chat->inputViewController->textView.get(), "你好")) << ui().lastError();
  ASSERT_TRUE(ui().tap(chat->inputViewController->sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("chat!submit") == 1; }));
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 5; }));
  ASSERT_TRUE(loop().runUntil([&] { return !chat->pollRunning; }, 20.0));
  EXPECT_EQ(requests("chat"), 1u) << "no second poll while the first was out";
  letAnswersArrive();
  ASSERT_EQ(chat->list.size(), 5u) << "each message once";
  EXPECT_EQ(shown().front(), 1);
  EXPECT_TRUE(std::is_sorted(chat->list.begin(), chat->list.end(), [](auto& a, auto& b) { return a->ID < b->ID; }));
  EXPECT_EQ(stored().size(), 5u);
  EXPECT_EQ(chat->list.back()->content, "你好");
}

// A deleted id is read as a message's own id is: 7002 and "7001" alike.
TEST_F(ChatTest, DeletedIdsAreTakenAsMessageIdsAndReachOtherClassesRowsInChunks) {
  signInToLauncher();
  storeRows(1, 5);
  storeRows(900, 900, "802");
  // Many ids, more than SQLite binds in one statement, with junk among them.
  json deleted = json::array({1, "2", " 5.0", 2.5, "3abc", nullptr, json::object({{"id", 3}}), 900});
  for (int i = 0; i < 40000; ++i) deleted.push_back(100000 + i);
  deleted.push_back(json::parse("18446744073709551615"));
  deleted.push_back(4);
  server().handle("chat", [deleted](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"chat", json::array()}, {"delete_chat", deleted}});
  });
  ASSERT_NE(openChat(), nullptr);
  ASSERT_EQ(shown(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 1; }));
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{3})) << "1, \"2\", \" 5.0\" and 4 delete; nothing names 3";
  EXPECT_EQ(stored(), (std::vector<int64_t>{3}));
  EXPECT_TRUE(stored("802").empty()) << "a listed row of another class goes too";

  // Anything but an array deletes nothing.
  server().handle("chat", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"chat", json::array()}, {"delete_chat", "3"}});
  });
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 2; }));
  letAnswersArrive();
  EXPECT_EQ(stored(), (std::vector<int64_t>{3}));
}

TEST_F(ChatTest, AMessageIdPastTwoToThe31IsStoredOrderedPolledFromAndDeletedAsItCame) {
  signInToLauncher();
  static constexpr int64_t kBig = 3000000000;
  storeRows(1, 2);
  // The server answers what is newer than the id asked, and lists the big
  // id as deleted once asked from it.
  server().handle("chat", [](const sample::RecordedRequest& r) {
    const long long from = std::stoll(r.param("id"));
    json chats = json::array();
    if (from < kBig)
      chats.push_back({{"id", kBig}, {"user_id", 10002}, {"realname", "李娜"}, {"content", "大号"},
                       {"avatar", ""}, {"create_time", "2026-01-05 10:00:00"}});
    json deleted = from == kBig ? json::array({kBig}) : json::array();
    return sample::jsonValueResponse({{"status", 1}, {"chat", chats}, {"delete_chat", deleted}});
  });
  ASSERT_NE(openChat(), nullptr);
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{1, 2, kBig})) << "the newest last";
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 2, kBig}));

  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 2; }));
  EXPECT_EQ(server().requestsFor("chat")[1].param("id"), "3000000000") << "polled from the newest id";
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{1, 2})) << "the server's deletion matched";
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 2}));
}

TEST_F(ChatTest, OfflineOrFailingTheListNeitherGainsNorRepeats) {
  signInToLauncher();
  storeRows(1, 2);
  ASSERT_NE(openChat(), nullptr);
  server().setControl("chat", {.status = 500});
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return requests("chat") == 1; }));
  letAnswersArrive();
  offline();
  loop().runFor(5.0);
  letAnswersArrive();
  EXPECT_EQ(shown(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 2}));
}

TEST_F(ChatTest, ANewMessageMovesTheViewOnlyForAMemberAtTheBottom) {
  signInToLauncher();
  storeRows(1, 30);
  ASSERT_NE(openChat(), nullptr);
  auto& table = *chat->messageList;
  // Scrolled up: a new message is appended, the view stays.
  table.setContentOffset({0, 100});
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 22; }));
  letAnswersArrive();
  EXPECT_DOUBLE_EQ(table.contentOffset().y, 100);
  // At the bottom: the view follows.
  chat->scrollToBottom(false);
  server().handle("chat", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse(
        {{"status", 1},
         {"chat", json::array({{{"id", 8000}, {"user_id", 10002}, {"realname", "李娜"}, {"content", "新消息"},
                                {"avatar", ""}, {"create_time", "2026-01-05 10:00:00"}}})},
         {"delete_chat", json::array()}});
  });
  loop().runFor(5.0);
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 23; }));
  letAnswersArrive();
  EXPECT_DOUBLE_EQ(table.contentOffset().y, table.contentSize().height - table.bounds().height());
}

// A list at its bottom follows a new message, keyboard up or not, also when
// the rows almost fill the table (shorter than it, taller than the room
// below the bars).
TEST_F(ChatTest, ANewMessageAtTheBottomIsScrolledIntoViewKeyboardOrNot) {
  signInToLauncher();
  struct Case {
    int stored;
    bool keyboard;
  };
  for (const Case c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{30, true}, Case{4, false}, Case{30, false}}) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.keyboard ? " rows, keyboard up" : " rows"));
    const int stored = c.stored;
    sql({"delete from chat"});
    storeRows(1, stored);
    ASSERT_NE(openChat(), nullptr);
    letAnswersArrive();
    if (c.keyboard) {
      ASSERT_TRUE(ui().focus(chat->inputViewController->textView.get()));
      ui().settle();
    }
    auto& table = *chat->messageList;
    const int64_t next = stored + 1;
    server().handle("chat", [next](const sample::RecordedRequest&) {
      return sample::jsonValueResponse(
          {{"status", 1},
           {"chat", json::array({{{"id", next}, {"user_id", 10002}, {"realname", "李娜"}, {"content", "新消息"},
                                  {"avatar", ""}, {"create_time", "2026-01-05 10:00:00"}}})},
           {"delete_chat", json::array()}});
    });
    const size_t before = chat->list.size();
    loop().runFor(5.0);
    ASSERT_TRUE(waitFor([&] { return chat->list.size() == before + 1; }));
    letAnswersArrive();
    // The new row lies wholly inside what the table shows.
    auto* cell = table.cellForRow({0, static_cast<int64_t>(before)});
    ASSERT_NE(cell, nullptr) << "the new row is in view";
    const ui::Rect row = cell->frame();
    EXPECT_GE(row.y(), table.contentOffset().y);
    EXPECT_LE(row.maxY(), table.contentOffset().y + table.bounds().height());
    chat->view()->endEditing(true);
    popTop();
    chat.reset();
  }
}

TEST_F(ChatTest, ASentMessageReachesTheServerWholeAndTheChatShowsIt) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  EXPECT_FALSE(input.sendButton->isEnabled());
  // Bracketed words that are no emoticon code ("[1]") are the member's
  // own: sent and shown as written.
  const std::string text = "a&b=c+d#e\n它's \"ok\";[1]";
  ASSERT_TRUE(ui().type(input.textView.get(), text)) << ui().lastError();
  EXPECT_TRUE(input.sendButton->isEnabled());
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  EXPECT_EQ(overlayText(), InputViewController::kSendingText);
  ASSERT_TRUE(waitFor([&] { return requests("chat!submit") == 1; }));
  auto sent = server().requestsFor("chat!submit")[0];
  EXPECT_EQ(sent.param("content"), text);
  EXPECT_EQ(sent.param("user_id"), shelltest::kUserID);
  EXPECT_EQ(sent.param("id"), "7002") << "the newest local id";
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  EXPECT_EQ(chat->list.back()->content, text);
  EXPECT_EQ(input.textView->text(), "");
  EXPECT_FALSE(input.sendButton->isEnabled());
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), "") << "the sending overlay is down";
  EXPECT_EQ(stored().back(), chat->list.back()->ID);
  ui().settle();
  const std::string screen = ui().describe();
  EXPECT_NE(screen.find(";[1]\""), std::string::npos) << screen;
  EXPECT_EQ(screen.find("<?>"), std::string::npos) << screen;
}

TEST_F(ChatTest, ARefusedOrFailedSendKeepsTheText) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "留着")) << ui().lastError();
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"an error page", [&] { server().setControl("chat!submit", {.status = 500}); }},
      {"status 0",
       [&] {
         server().clearControls();
         server().handle("chat!submit", [](const sample::RecordedRequest&) {
           return sample::jsonValueResponse({{"status", 0}});
         });
       }},
      {"offline", [&] { offline(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return overlayText() == InputViewController::kFailedText; }));
    EXPECT_EQ(input.textView->text(), "留着");
    EXPECT_EQ(chat->list.size(), 2u);
    loop().runFor(2.0);
  }
}

// A message goes out once: while its answer is out a second tap on send
// sends nothing, even when another screen's work took the spinner away.
TEST_F(ChatTest, WhileASendsAnswerIsOutNoSecondGoesOut) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "一次")) << ui().lastError();
  testsupport::HeldAnswer held(server(), "chat!submit");
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("chat!submit") == 1; }));
  ShowManager::sharedManager().dismiss();
  EXPECT_FALSE(ui().tap(input.sendButton.get()));
  EXPECT_NE(ui().lastError().find("not sent: the message before"), std::string::npos) << ui().lastError();
  held.release();
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  waitForNetwork();
  EXPECT_EQ(requests("chat!submit"), 1);
  EXPECT_EQ(input.textView->text(), "");
}

TEST_F(ChatTest, ASendAnsweredWithoutGzipCountsAsOneWithIt) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  server().setControl("chat!submit", {.plain = true});
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "不压缩")) << ui().lastError();
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  EXPECT_EQ(input.textView->text(), "");
}

// A message whose answer was lost is read back from the poll before the
// member is told. Seen there, it is sent (shown, the input emptied). Not
// seen, or the poll not read, its outcome is unknown (never "failed",
// which would invite it twice) and its text stays; sent again, the same
// text looks first: there, it is not sent a second time; not there, it
// goes now.
TEST_F(ChatTest, AMessageWhoseAnswerWasLostIsReadBackFromThePoll) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  auto send = [&](const std::string& text) {
    input.textView->setText("");
    EXPECT_TRUE(ui().type(input.textView.get(), text)) << ui().lastError();
    EXPECT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
    letReadBackLook();
  };
  auto count = [&](const std::string& text) {
    return std::count_if(chat->list.begin(), chat->list.end(), [&](const auto& m) { return m && m->content == text; });
  };
  uint64_t mark = shownMark();
  server().setControl("chat!submit", {.actThenCut = true});
  send("断了也发出");
  ASSERT_TRUE(waitFor([&] { return count("断了也发出") == 1; }));
  EXPECT_EQ(input.textView->text(), "");
  EXPECT_EQ(timesShown(mark, InputViewController::kFailedText), 0u);
  EXPECT_EQ(requests("chat!submit"), 1u);

  for (const char* how : {"cut before the server took it", "taken, and the poll not read"}) {
    SCOPED_TRACE(how);
    const bool taken = std::string(how).find("taken") == 0;
    const std::string text = taken ? "不知道" : "没发出";
    const size_t submits = requests("chat!submit");
    server().setControl("chat!submit", taken ? sample::Control{.actThenCut = true} : sample::Control{.cut = true});
    if (taken) server().setControl("chat", {.status = 500});
    mark = shownMark();
    send(text);
    EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 1u) << testing::PrintToString(shownSince(mark));
    EXPECT_EQ(timesShown(mark, InputViewController::kFailedText), 0u);
    EXPECT_EQ(input.textView->text(), text) << "the text stays for the member to decide";
    EXPECT_EQ(requests("chat!submit"), submits + 1);

    server().clearControls();
    loop().runFor(2.0);  // the text goes
    mark = shownMark();
    EXPECT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
    letReadBackLook();
    letAnswersArrive();
    EXPECT_EQ(requests("chat!submit"), submits + (taken ? 1 : 2)) << "sent again only when the chat lacks it";
    EXPECT_EQ(count(text), 1);
    EXPECT_EQ(input.textView->text(), "");
    EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 0u);
  }
}

// Only the chat settles a message whose outcome was unknown: once a poll
// has shown it, the same text sent again is the member's next message and
// goes out. Until then the same text looks first, and the message the
// chat shows is not sent a second time.
TEST_F(ChatTest, TheSameTextAfterThePollShowedTheUnknownOneIsANewMessage) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  const std::string text = "好";
  auto send = [&] {
    input.textView->setText("");
    EXPECT_TRUE(ui().type(input.textView.get(), text)) << ui().lastError();
    EXPECT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
    letReadBackLook();
    letAnswersArrive();
  };
  auto shownTimes = [&] {
    return std::count_if(chat->list.begin(), chat->list.end(), [&](const auto& m) { return m && m->content == text; });
  };
  // Taken, its answer cut and the chat not readable: unknown.
  auto sendUnknown = [&] {
    server().setControl("chat!submit", {.actThenCut = true});
    server().setControl("chat", {.status = 500});
    const uint64_t mark = shownMark();
    send();
    EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 1u) << testing::PrintToString(shownSince(mark));
    server().clearControls();
    ShowManager::sharedManager().dismiss();  // the text read, at once: no poll comes meanwhile
  };

  sendUnknown();
  EXPECT_EQ(requests("chat!submit"), 1u);
  loop().runFor(ChatViewController::kPollInterval);
  letAnswersArrive();
  ASSERT_EQ(shownTimes(), 1) << "the poll shows it";

  uint64_t mark = shownMark();
  send();
  EXPECT_EQ(requests("chat!submit"), 2u) << "sent again on purpose: it goes";
  EXPECT_EQ(shownTimes(), 2) << "two on the server";
  EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 0u);
  EXPECT_EQ(input.textView->text(), "");

  // Unknown again, and sent again before any poll: the chat's look finds
  // it, and it does not go a second time.
  sendUnknown();
  EXPECT_EQ(requests("chat!submit"), 3u);
  mark = shownMark();
  send();
  EXPECT_EQ(requests("chat!submit"), 3u) << "not sent twice";
  EXPECT_EQ(shownTimes(), 3);
  EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 0u);
  EXPECT_EQ(timesShown(mark, InputViewController::kFailedText), 0u);
  EXPECT_EQ(input.textView->text(), "") << "shown as sent";
}

// A message cut before the server took it, in a class where more than a
// poll's page of messages came since: the look reads past that page, finds
// it missing, and the same text sent again goes.
TEST_F(ChatTest, AMessageMissingFromABusyChatIsSentAgain) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  server().setControl("chat!submit", {.cut = true});
  ASSERT_TRUE(ui().type(input.textView.get(), "好")) << ui().lastError();
  uint64_t mark = shownMark();
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  letReadBackLook();
  EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 1u) << testing::PrintToString(shownSince(mark));
  server().clearControls();
  ShowManager::sharedManager().dismiss();
  // Another member writes more than a page meanwhile.
  for (int i = 0; i < 25; ++i)
    testsupport::runCommand("curl -sf -o /dev/null '" + app().baseUrl() +
                            "/device/chat!submit.do?relation_id=801&user_id=10002&id=0&content=" + std::to_string(i) +
                            "'");
  mark = shownMark();
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  letReadBackLook();
  letAnswersArrive();
  size_t own = 0;
  for (const auto& sent : server().requestsFor("chat!submit")) own += sent.param("user_id") == shelltest::kUserID;
  EXPECT_EQ(own, 2u) << "sent again: the chat lacks it";
  EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 0u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(input.textView->text(), "");
}

// A send slower than the request limit: the server took the message and
// the poll showed it meanwhile. That is the message sent, not a failure.
TEST_F(ChatTest, ASendSlowerThanTheRequestLimitIsTheMessageThePollShowed) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  app().ctx().settings().set(base::Settings::kAnswerTimeout, "0.5");
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "慢慢发")) << ui().lastError();
  testsupport::HeldAnswer late(server(), "chat!submit", testsupport::HeldAnswer::Kind::Late);
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("chat!submit") == 1; }));
  loop().runFor(ChatViewController::kPollInterval);
  letAnswersArrive();
  ASSERT_EQ(chat->list.size(), 3u);
  EXPECT_EQ(chat->list.back()->content, "慢慢发");
  EXPECT_EQ(input.textView->text(), "");
  for (const auto& shown : ui::Application::shared().shownTexts())
    EXPECT_EQ(shown.line.find(InputViewController::kFailedText), std::string::npos) << shown.line;
  EXPECT_EQ(requests("chat!submit"), 1u);
}

// A time-out is no answer: the server still at work when the limit fired
// stores the message a moment later, and a look made then sees it. The
// message shows once, never "failed", and goes out once.
TEST_F(ChatTest, AMessageTheServerStoresAfterTheTimeOutIsSeenByALaterLook) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  app().ctx().settings().set(base::Settings::kAnswerTimeout, "0.5");
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "慢慢存")) << ui().lastError();
  const uint64_t mark = shownMark();
  auto slow = std::make_unique<testsupport::HeldAnswer>(server(), "chat!submit");  // acts once let go
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("chat") >= 2; })) << "the first look, after the time-out";
  waitForNetwork();
  slow.reset();  // the server stores it now
  letReadBackLook();
  letAnswersArrive();
  EXPECT_EQ(std::count_if(chat->list.begin(), chat->list.end(), [](const auto& m) { return m && m->content == "慢慢存"; }), 1);
  EXPECT_EQ(input.textView->text(), "");
  EXPECT_EQ(timesShown(mark, InputViewController::kFailedText), 0u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(timesShown(mark, readback::kUnknownMessageText), 0u);
  EXPECT_EQ(requests("chat!submit"), 1u);
}

// The chat with the user's home on a small disk of its own.
class ChatDiskTest : public testsupport::HomeOnSmallDisk<ChatTest> {};

// A message the server took is sent, whatever the disk: it shows from the
// answer, the input empties, and the full disk is said, not a failed send
// (which would have the member send it again). Once there is room the
// next poll stores it, shown once.
TEST_F(ChatDiskTest, AMessageSentOnAFullDiskShowsFromItsAnswerAndTheFullDiskIsSaid) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  const std::string text = "满了也发出";
  ASSERT_TRUE(ui().type(input.textView.get(), text)) << ui().lastError();
  ASSERT_TRUE(disk.fill());
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  EXPECT_EQ(chat->list.back()->content, text);
  EXPECT_EQ(overlayText(), DataManager::kNoSpaceText);
  EXPECT_EQ(input.textView->text(), "") << "nothing left to send again";
  EXPECT_FALSE(input.sendButton->isEnabled());
  EXPECT_EQ(requests("chat!submit"), 1u);
  const int64_t sent = chat->list.back()->ID;
  EXPECT_EQ(stored(), (std::vector<int64_t>{7001, 7002})) << "the full disk kept no row";

  disk.unfill();
  loop().runFor(ChatViewController::kPollInterval);
  letAnswersArrive();
  EXPECT_EQ(stored(), (std::vector<int64_t>{7001, 7002, sent})) << "the poll stores it once there is room";
  EXPECT_EQ(shown(), (std::vector<int64_t>{7001, 7002, sent}));
  EXPECT_EQ(requests("chat!submit"), 1u);
}

// With a little room left the answer's copy is kept but its message cannot
// be stored in the chat's table: that is said too, once, and the message
// still shows from the answer.
TEST_F(ChatDiskTest, AMessageTheTableCannotKeepOnANearlyFullDiskIsSaid) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  ASSERT_TRUE(ui().type(input.textView.get(), "几乎满了")) << ui().lastError();
  ASSERT_TRUE(disk.fill(16 << 10));
  ASSERT_TRUE(ui().tap(input.sendButton.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return chat->list.size() == 3; }));
  EXPECT_EQ(input.textView->text(), "");
  EXPECT_EQ(stored(), (std::vector<int64_t>{7001, 7002})) << "no room for its row";
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), DataManager::kNoSpaceText);
  const int64_t sent = chat->list.back()->ID;

  // The next poll brings it again and cannot keep it either: said once.
  const size_t polls = requests("chat");
  loop().runFor(ChatViewController::kPollInterval);
  letAnswersArrive();
  EXPECT_GT(requests("chat"), polls);
  EXPECT_EQ(overlayText(), "");
  disk.unfill();
  loop().runFor(ChatViewController::kPollInterval);
  letAnswersArrive();
  EXPECT_EQ(stored(), (std::vector<int64_t>{7001, 7002, sent}));
  EXPECT_EQ(shown(), (std::vector<int64_t>{7001, 7002, sent}));
}

TEST_F(ChatTest, TheInputBarGrowsToFourLinesKeepsItsBottomAndFollowsTheKeyboard) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  auto& input = *chat->inputViewController;
  const ui::Rect placed = input.view()->frame();
  ASSERT_TRUE(ui().focus(input.textView.get()));
  ui().settle();
  const double keyboard = ui::Keyboard::shared().frame().height();
  EXPECT_DOUBLE_EQ(input.view()->frame().y(), placed.y() - keyboard) << "raised by the keyboard's height";
  EXPECT_DOUBLE_EQ(chat->messageList->frame().height(), chat->tableViewOriFrame.height() - keyboard);

  // Three lines: the bar grows by the needed height less 35, its bottom kept.
  const std::string line(15, 'x');  // 15 x 8 = 120 points of 16-point letters: one line each with the newline
  ASSERT_TRUE(ui().type(line + "\n" + line + "\n" + line)) << ui().lastError();
  const double needed = input.textView->sizeThatFits({input.textView->bounds().width(), 0}).height;
  ASSERT_LE(needed, 100);
  EXPECT_EQ(input.inputTextHeight, static_cast<int32_t>(needed - 35));
  EXPECT_DOUBLE_EQ(input.view()->frame().maxY(), placed.maxY() - keyboard);
  EXPECT_DOUBLE_EQ(input.view()->frame().height(), placed.height() + input.inputTextHeight);
  // Past 100 points the bar stops and the text scrolls to its end.
  const int32_t grown = input.inputTextHeight;
  ASSERT_TRUE(ui().type("\n" + line + "\n" + line + "\n" + line)) << ui().lastError();
  EXPECT_EQ(input.inputTextHeight, grown);
  ASSERT_TRUE(input.textView->lastScrolledRange());

  // The keyboard going returns the bar to where it was placed.
  chat->view()->endEditing(true);
  ui().settle();
  EXPECT_EQ(input.view()->frame(), placed);
}

// Only a code of the emoticon list becomes a picture: any other bracketed
// text is the member's own words and reads as it was written.
TEST_F(ChatTest, EmoticonCodesBecomeOnePictureEachInMixedChineseText) {
  signInToLauncher();
  ASSERT_NE(openChat(), nullptr);
  struct Row {
    std::string content;
    std::string shown;                 // the text as described, pictures by name
    std::vector<size_t> pictureAt;     // UTF-16 places of the picture characters
  };
  const std::vector<Row> table = {
      {"ab[微笑]cd[强]", "ab<face_smile>cd<face_thumbs_up>", {2, 5}},
      {"早上好[微笑]大家", "早上好<face_smile>大家", {3}},
      {"[没有这个]好", "[没有这个]好", {}},
      {"[[a]", "[[a]", {}},
      {"见附件[1]和[2]，第[3]条；表情[微笑][smile]", "见附件[1]和[2]，第[3]条；表情<face_smile>[smile]", {19}},
      {"[1][微笑]", "[1]<face_smile>", {3}},
      {"[开心", "[开心", {}},
      {"好]", "好]", {}},
      {"\U0001F600[OK]", "\U0001F600<face_ok>", {2}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.content);
    Message m;
    m.content = row.content;
    chat->replaceEmoticon(m);
    EXPECT_EQ(m.attributedContent.describedText(), row.shown);
    std::vector<size_t> places;
    for (size_t i = 0; i < m.attributedContent.length(); ++i)
      if (m.attributedContent.attributesAt(i).attachment) places.push_back(i);
    EXPECT_EQ(places, row.pictureAt);
    for (size_t i : places) {
      EXPECT_EQ(m.attributedContent.attributesAt(i).attachment->bounds, (ui::Rect{2, -5, 24, 24}));
    }
  }
  Message empty;
  chat->replaceEmoticon(empty);
  EXPECT_EQ(empty.attributedContent.length(), 0u);
}

TEST_F(ChatTest, RowsPlaceOwnAndOtherMessagesAndTellTheDay) {
  signInToLauncher();
  base::dates::setTimeZone("Asia/Shanghai");
  MessageCell cell(ui::TableViewCellStyle::Default, MessageCell::kIdentifier);
  Message m;
  EXPECT_DOUBLE_EQ(MessageCell::heightOfCellWithContent(m, 320), 92) << "an empty message: 20 + 72";
  m.time = base::dates::now();
  m.realname = "李娜";
  m.from = 1;
  ui::TextAttributes font;
  font.font = ui::Font::system(16);
  m.attributedContent = ui::AttributedString("你好", font);
  for (double width : {320.0, 375.0}) {
    cell.setup(m, width);
    const ui::Rect date = cell.dateLabel->frame();
    EXPECT_DOUBLE_EQ(date.x() + date.width() / 2, width / 2) << "the time is centred";
    EXPECT_EQ(cell.dateLabel->text().size(), 8u) << "today: the time alone";
  }
  EXPECT_DOUBLE_EQ(cell.photo->frame().x(), 10);
  EXPECT_DOUBLE_EQ(cell.cellBackgroundImage->frame().x(), 56);
  EXPECT_EQ(cell.cellBackgroundImage->image(), MessageCell::leftBubble());
  m.from = 0;
  m.time -= 2 * 86400;
  cell.setup(m, 320);
  EXPECT_DOUBLE_EQ(cell.photo->frame().x(), 320 - 52);
  EXPECT_DOUBLE_EQ(cell.cellBackgroundImage->frame().maxX(), 320 - 52 - 8) << "ends 8 points left of the picture";
  EXPECT_EQ(cell.cellBackgroundImage->image(), MessageCell::rightBubble());
  EXPECT_EQ(cell.dateLabel->text().size(), 14u) << "another day: month, day and time";
  EXPECT_TRUE(cell.received->isHidden());
}

// Another member's name and message, as the server stored them, holding
// terminal escapes: the member reading them at the terminal sees the escapes
// written out, and their terminal is neither cleared, retitled nor hidden.
TEST_F(ChatTest, AMessageHoldingTerminalEscapesIsPrintedAsText) {
  signInToLauncher();
  sql({"insert into chat (id, relation_id, user_id, realname, content, avatar, create_time) values "
       "(1, ?, '10002', ?, ?, '', '2026-01-05 09:00:00')",
       {kClass, "李娜\x1b]0;owned\x07", "\x1b[2J\x1b[8mhidden\xe2\x80\xae"}});
  ASSERT_NE(openChat(), nullptr);
  letAnswersArrive();
  std::ostringstream out;
  ui::Terminal terminal(out);
  std::istringstream script("screen\n");
  EXPECT_EQ(terminal.runScript(script), 0) << out.str();
  const std::string text = out.str();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
  EXPECT_NE(text.find("chat from 李娜\\x1b]0;owned\\x07 "), std::string::npos) << text;
  EXPECT_NE(text.find("\"\\x1b[2J\\x1b[8mhidden\\u202e\""), std::string::npos) << text;
}

TEST_F(ChatTest, PlayingAVideoWithoutAnAddressPostsAnEmptyOne) {
  signInToLauncher();
  MessageCell cell(ui::TableViewCellStyle::Default, MessageCell::kIdentifier);
  Message m;
  m.messageType = Message::kAudio;
  cell.setup(m, 320);
  std::map<std::string, std::any> told;
  auto token = base::NotificationCenter::defaultCenter().observe(
      MessageCell::kPlayMedia, [&](const base::Notification& n) { told = n.userInfo; });
  cell.playVideo(*cell.videoPlayButton);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(std::any_cast<std::string>(told["MediaURL"]), "");
  EXPECT_EQ(std::any_cast<std::string>(told["MediaType"]), "5");
  EXPECT_DOUBLE_EQ(MessageCell::heightOfCellWithContent(m, 320), 160);
}

}  // namespace
}  // namespace communitytest
