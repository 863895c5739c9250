// The class notices: the list from the table (newest first, read marks), and
// publishing one (only the empty text refused; the server's "1" alone counts).
#include "community/FeedbackViewController.h"
#include "community/MessageListViewController.h"
#include "core/net/ReadBack.h"
#include "core/model/Notice.h"
#include "courses/RecommendViewController.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationItem.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

class NoticeTest : public CommunityTest {
 protected:
  std::shared_ptr<MessageListViewController> openList(bool teacher) {
    return push<MessageListViewController>(MessageListViewController::kSceneIdentifier,
                                           [&](MessageListViewController& l) {
                                             l.setUuid(kClass);
                                             l.setIsShow(teacher);
                                           });
  }
};

TEST_F(NoticeTest, TheListShowsTheClasssRowsNewestFirstAndOpeningOneMarksItRead) {
  signInToLauncher();
  sql({"insert into notice (id, content, create_time, is_read, uuid) values "
       "(1, ' 第一条\r\n通知 ', '2026-01-01', 0, ?), (2, '第二条', '2026-01-02', 1, ?), (3, '别班', '', 0, '802')",
       {kClass, kClass}});
  auto list = openList(false);
  ASSERT_EQ(list->list.size(), 2u);
  EXPECT_EQ(list->list[0]->ID, 2);
  EXPECT_EQ(MessageListViewController::rowText(list->list[1]->content), "第一条通知");
  EXPECT_EQ(list->navigationItem().rightBarButtonItem(), nullptr) << "no publish item for a member";

  list->didSelectRowAtIndexPath(*list->tableView, ui::IndexPath::forRow(1, 0));
  ui().settle();
  EXPECT_EQ(list->list[1]->isRead, 1);
  auto read = rows({"select is_read from notice where id = 1", {}});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(base::intValue(read[0]["is_read"]), 1);
}

TEST_F(NoticeTest, TheHomePageOpensTheSystemsNoticesWithoutPublishing) {
  openCoursePart();  // a class teacher: publishing stays with the class page
  const std::string system = base::UserDefaults::standard().getString("system_uuid").value_or("");
  ASSERT_FALSE(system.empty()) << "the sign-in answer names the system's uuid";
  sql({"insert into notice (id, content, create_time, is_read, uuid) values (1, '系统维护', '', 0, ?), "
       "(2, '班级', '', 0, ?)",
       {system, kClass}});
  auto* home = dynamic_cast<RecommendViewController*>(tabStack()->topViewController());
  ASSERT_NE(home, nullptr);
  home->readNotice();
  ui().settle();
  auto list = std::dynamic_pointer_cast<MessageListViewController>(tabStack()->viewControllers().back());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->title(), "系统通知");
  EXPECT_EQ(list->uuid, system);
  ASSERT_EQ(list->list.size(), 1u);
  EXPECT_EQ(list->list[0]->content, "系统维护");
  EXPECT_EQ(list->navigationItem().rightBarButtonItem(), nullptr);
}

TEST_F(NoticeTest, ATeacherPublishesOnlyNonEmptyTextAndOnlyTheServersOneCounts) {
  signInToLauncher();  // zhangwei teaches class 801
  auto list = openList(true);
  ASSERT_NE(list->navigationItem().rightBarButtonItem(), nullptr);
  list->issueClick();
  ui().settle();
  auto publish = std::dynamic_pointer_cast<FeedbackViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(publish, nullptr);
  EXPECT_TRUE(publish->textView->isFirstResponder()) << "the input takes the keyboard as the screen opens";
  EXPECT_TRUE(ui::Keyboard::shared().isVisible());

  publish->click();
  EXPECT_EQ(overlayText(), FeedbackViewController::kEmptyText);
  EXPECT_EQ(requests("notice!send"), 0u);
  loop().runFor(2.1);  // the message goes

  // Refused by the server: the text stays, the screen too.
  server().setControl("notice!send", {.status = 500});
  publish->textView->setText("下午三点在302室研讨");
  publish->click();
  loop().runFor(0.2);  // the call goes 0.1 s after the spinner
  waitForNetwork();
  loop().runFor(1.0);  // a failure reports a moment later
  EXPECT_EQ(overlayText(), FeedbackViewController::kNotSentText);
  EXPECT_EQ(publish->textView->text(), "下午三点在302室研讨");
  server().clearControls();
  loop().runFor(2.1);

  // Spaces only are sent; the server's "1" publishes and the screen leaves.
  publish->textView->setText("  ");
  publish->click();
  loop().runFor(0.2);
  waitForNetwork();
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), FeedbackViewController::kSentText);
  const auto sent = server().requestsFor("notice!send");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().param("content"), "  ");
  EXPECT_EQ(sent.back().param("uuid"), kClass);
  loop().runFor(1.5);
  ui().settle();
  EXPECT_EQ(launcherStack()->viewControllers().back(), list);
}

// A notice goes out once: while its answer is out a second send (its
// spinner dropped meanwhile) sends nothing. One whose answer was lost once
// the server had it cannot be read back: its outcome is said to be
// unknown, not failed, and the text stays.
TEST_F(NoticeTest, ANoticeGoesOutOnceAndOneWhoseAnswerWasLostIsNotCalledFailed) {
  signInToLauncher();
  auto list = openList(true);
  list->issueClick();
  ui().settle();
  auto publish = std::dynamic_pointer_cast<FeedbackViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(publish, nullptr);
  publish->textView->setText("明早八点集合");
  {
    testsupport::HeldAnswer held(server(), "notice!send");
    publish->click();
    loop().runFor(0.2);
    ASSERT_TRUE(waitFor([&] { return requests("notice!send") == 1; }));
    ShowManager::sharedManager().dismiss();
    publish->click();
    loop().runFor(0.2);
    EXPECT_EQ(overlayText(), "") << "no second spinner";
  }
  waitForNetwork();
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), FeedbackViewController::kSentText);
  EXPECT_EQ(requests("notice!send"), 1u);
  loop().runFor(2.5);
  ui().settle();

  list->issueClick();
  ui().settle();
  publish = std::dynamic_pointer_cast<FeedbackViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(publish, nullptr);
  publish->textView->setText("改到九点");
  server().setControl("notice!send", {.actThenCut = true});
  publish->click();
  loop().runFor(0.2);
  waitForNetwork();
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), readback::kUnknownNoticeText);
  EXPECT_EQ(publish->textView->text(), "改到九点");
  EXPECT_EQ(requests("notice!send"), 2u);
}

}  // namespace
}  // namespace communitytest
