// The class members and a member's contact card: the rows (own name, leader
// mark), searching by name, the offline copy of each class, and the card's
// call, message and address-book actions.
#include <nlohmann/json.hpp>

#include "community/DetailViewController.h"
#include "community/MyStudyClassViewController.h"
#include "community/PersonnelListViewController.h"
#include "core/model/UserClazz.h"
#include "core/net/DataManager.h"
#include "platform/ui/AddressBook.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBarController.h"
#include "tests/community/CommunityTestSupport.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

// Keeps the members list and the contact card the test pushed so their fields can be read; both
// are released in TearDown before the shared teardown runs.
class MembersTest : public CommunityTest {
 protected:
  void TearDown() override {
    card.reset();
    members.reset();
    CommunityTest::TearDown();
  }
  // The data manager's class is always set to kClass, while the list is given `uuid`; so
  // openMembers("802") asks for class 802 with kClass still current. The waits mean the list has
  // its answer, or its stored copy, before this returns.
  void openMembers(const std::string& uuid = kClass) {
    DataManager::sharedManager().classID = kClass;
    members = push<PersonnelListViewController>(PersonnelListViewController::kSceneIdentifier,
                                                [&](PersonnelListViewController& l) {
                                                  l.setType(0);
                                                  l.setUuid(uuid);
                                                });
    waitForNetwork();
    ui().settle();
  }
  // The class's members answered from a fixture.
  void answerMembers(const json& users) {
    // Every request on the clazz!user route gets status 1 and `users`, which the handler holds by
    // value so it outlives this call.
    server().handle("clazz!user", [users](const sample::RecordedRequest&) {
      return sample::jsonValueResponse({{"status", 1}, {"users", users}});
    });
  }
  // Reads the list model rather than the cells, so it shows what a search left; a member without
  // realname gives an empty string.
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    for (const json& m : members->list) names.push_back(m.value("realname", ""));
    return names;
  }
  ui::TableViewCell* row(int64_t index) { return members->tableView->cellForRow(ui::IndexPath::forRow(index, 0)); }
  void openCard(const json& member) {
    card = push<DetailViewController>(DetailViewController::kSceneIdentifier,
                                      [&](DetailViewController& c) { c.setUser(member); });
  }
  // The first alert up, or null when none is shown.
  ui::AlertView* alert() {
    const auto& up = ui::Application::shared().alerts();
    return up.empty() ? nullptr : up.front().get();
  }
  const std::vector<std::string>& opened() { return ui::Application::shared().openedURLs(); }

  std::shared_ptr<PersonnelListViewController> members;
  std::shared_ptr<DetailViewController> card;
};

// The leader mark counts group_leader 1 as a number or as the string "1"; 0, a missing value and 2
// all hide it. Only row 0, whose user_id 10001 is the signed-in member, gets the blue bold name.
TEST_F(MembersTest, RowsMarkTheMembersOwnNameAndOnlyALeaderValueOfOne) {
  signInToLauncher();  // zhangwei, 10001
  answerMembers(json::array({{{"user_id", 10001}, {"realname", "张伟"}, {"group_leader", 1}},
                             {{"user_id", "10002"}, {"realname", "李娜"}, {"group_leader", "1"}},
                             {{"user_id", 10004}, {"realname", "王强"}, {"group_leader", 0}},
                             {{"user_id", 10005}, {"realname", "赵敏"}},
                             {{"user_id", 10006}, {"realname", "周杰"}, {"group_leader", 2}}}));
  openMembers();
  ASSERT_EQ(members->list.size(), 5u);
  // One flag per fixture row, in order: 张伟 (1) and 李娜 ("1") lead; 王强 (0), 赵敏 (none) and 周杰 (2) do
  // not.
  const bool leader[] = {true, true, false, false, false};
  for (int64_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto* cell = row(i);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(!cell->contentView().viewWithTag(PersonnelListViewController::kLeaderTag)->isHidden(), leader[i]);
    auto* name = cell->contentView().viewWithTagAs<ui::Label>(PersonnelListViewController::kNameTag);
    EXPECT_EQ(name->textColor == ui::Color::rgb(67, 101, 139), i == 0) << "only the member's own row is blue";
    EXPECT_EQ(name->font.bold, i == 0);
  }
}

// "王" leaves 王小明 and 王小红; "明" then searches only those two, so 李小明 stays out until the field is
// emptied.
TEST_F(MembersTest, ASecondSearchNarrowsTheFirstAndEmptyingTheFieldShowsEveryone) {
  signInToLauncher();
  answerMembers(json::array({{{"user_id", 1}, {"realname", "王小明"}},
                             {{"user_id", 2}, {"realname", "王小红"}},
                             {{"user_id", 3}, {"realname", "李小明"}}}));
  openMembers();
  ASSERT_EQ(shownNames().size(), 3u);
  auto* bar = ui().resolve("@searchBar");
  ASSERT_TRUE(ui().type(bar, "王") && ui().pressReturn()) << ui().lastError();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"王小明", "王小红"}));
  // The text replaced without passing through empty: the search looks only
  // within the rows shown.
  members->searchBar->setText("明");
  ASSERT_TRUE(ui().pressReturn());
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"王小明"}));
  // Typed into the focused field with no return, so the list keeps its single row.
  ASSERT_TRUE(ui().type("小"));
  EXPECT_EQ(shownNames().size(), 1u) << "typing alone does not search";
  ASSERT_TRUE(ui().clear(bar));
  EXPECT_EQ(shownNames().size(), 3u) << "emptying the field shows everyone without a search";
  // From the full list again, "明" now finds both 王小明 and 李小明.
  ASSERT_TRUE(ui().type(bar, "明") && ui().pressReturn());
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"王小明", "李小明"}));
}

// Class 801 is loaded online first, which leaves its stored copy for the offline reopening.
TEST_F(MembersTest, OfflineAClassShowsOnlyItsOwnStoredMembers) {
  signInToLauncher();
  openMembers();
  EXPECT_EQ(members->list.size(), 4u) << "the demo class 801";
  // The screen is popped and dropped so the next openMembers pushes a fresh list.
  popTop();
  members.reset();
  offline();
  openMembers();
  EXPECT_EQ(members->list.size(), 4u) << "the stored copy of this class";
  popTop();
  members.reset();
  openMembers("802");
  EXPECT_TRUE(members->list.empty()) << "another class has no copy of its own";
  wifi();
  // Back online, a failing answer for 803, which was never stored, leaves the list empty too.
  server().setControl("clazz!user", {.status = 500});
  popTop();
  members.reset();
  openMembers("803");
  EXPECT_TRUE(members->list.empty());
}

// Sex and folk are joined by a full-width comma, and an empty sex drops it; room is hotel followed
// by room; the phone label stays even when the number is empty.
TEST_F(MembersTest, TheCardShowsTheMembersDetails) {
  signInToLauncher();
  struct Case {
    json member;
    std::string sex, room, roomPhone;
  };
  const Case cases[] = {
      {{{"realname", "李娜"}, {"sex", "女"}, {"folk", "回族"}, {"hotel", "学员公寓B座"}, {"room", "512"},
        {"room_phone", "0571-86000512"}},
       "女，回族", "学员公寓B座512", "公寓电话:　0571-86000512"},
      {{{"realname", "王强"}, {"sex", ""}, {"folk", "满族"}, {"hotel", ""}, {"room", ""}, {"room_phone", ""}},
       "满族", "", "公寓电话:　"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sex);
    openCard(c.member);
    EXPECT_EQ(card->name->text(), c.member["realname"]);
    EXPECT_EQ(card->sex->text(), c.sex);
    EXPECT_EQ(card->room->text(), c.room);
    EXPECT_EQ(card->roomPhone->text(), c.roomPhone);
    EXPECT_EQ(card->title(), "详情");
    popTop();
    card.reset();
  }
}

TEST_F(MembersTest, CallAndMessageHandOnlyADiallableNumberToThePhone) {
  signInToLauncher();
  openCard({{"realname", "李娜"}, {"mobile", "+86 138-0000-0002"}});
  card->buttonClike(DetailViewController::kCallTag);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message, std::optional<std::string>("+86 138-0000-0002"));
  ASSERT_TRUE(ui().tap("取消")) << ui().lastError();
  EXPECT_TRUE(opened().empty()) << "cancel calls nobody";
  card->buttonClike(DetailViewController::kCallTag);
  ASSERT_TRUE(ui().tap("呼叫")) << ui().lastError();
  card->buttonClike(DetailViewController::kMessageTag);
  EXPECT_EQ(opened(), (std::vector<std::string>{"tel://+8613800000002", "sms://+8613800000002"}));
  popTop();
  card.reset();

  // No number, or only what cannot be dialled: nothing is opened.
  for (const char* mobile : {"", "无", "tel://;x"}) {
    SCOPED_TRACE(mobile);
    openCard({{"realname", "王强"}, {"mobile", mobile}});
    card->buttonClike(DetailViewController::kCallTag);
    ASSERT_NE(alert(), nullptr);
    alert()->tapButton(1);
    card->buttonClike(DetailViewController::kMessageTag);
    // The opened list is app-wide, so two means only the tel and sms URLs from the first card, and
    // none from these.
    EXPECT_EQ(opened().size(), 2u);
    popTop();
    card.reset();
  }
}

// Each attempt raises the question alert; cancel must leave access undetermined, so nothing is
// asked of the address book.
TEST_F(MembersTest, AddingAContactAsksForAccessFirstAndSaysWhatBecameOfIt) {
  signInToLauncher();
  auto& book = ui::AddressBook::shared();
  openCard({{"realname", "李娜"}, {"mobile", "13800000002"}});
  auto addAndAnswer = [&](const char* button) {
    card->buttonClike(DetailViewController::kAddContactTag);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message, std::optional<std::string>(DetailViewController::kAddContactQuestion));
    ASSERT_TRUE(ui().tap(button)) << ui().lastError();
  };

  addAndAnswer("取消");
  EXPECT_EQ(book.authorizationStatus(), ui::AddressBookAuthorization::NotDetermined) << "cancel asks nothing";
  // The first time only asks for access.
  addAndAnswer("确定");
  // The access request is answered within this second; no person is saved and no outcome shows.
  loop().runFor(1.0);
  EXPECT_EQ(book.authorizationStatus(), ui::AddressBookAuthorization::Authorized);
  EXPECT_TRUE(book.people().empty());
  EXPECT_EQ(overlayText(), "");

  // With access granted the contact is saved, named 李娜 as first name and nickname, with one mobile
  // number.
  addAndAnswer("确定");
  EXPECT_EQ(overlayText(), "") << "the outcome shows half a second later";
  loop().runFor(DetailViewController::kOutcomeDelay);
  EXPECT_EQ(overlayText(), DetailViewController::kSavedText);
  ASSERT_EQ(book.people().size(), 1u);
  EXPECT_EQ(book.people()[0].firstName, "李娜");
  EXPECT_EQ(book.people()[0].nickname, "李娜");
  EXPECT_EQ(book.people()[0].phones,
            (std::vector<std::pair<std::string, std::string>>{{ui::kPhoneLabelMobile, "13800000002"}}));
  loop().runFor(2.5);

  // The next save fails, and the failure text shows after the same delay.
  book.failNextSave = true;
  addAndAnswer("确定");
  loop().runFor(DetailViewController::kOutcomeDelay);
  EXPECT_EQ(overlayText(), DetailViewController::kSaveFailedText);
  loop().runFor(2.5);

  // With access denied nothing is saved: the book keeps its one person and the no-access text
  // shows.
  book.setAuthorizationStatus(ui::AddressBookAuthorization::Denied);
  addAndAnswer("确定");
  loop().runFor(DetailViewController::kOutcomeDelay);
  EXPECT_EQ(overlayText(), DetailViewController::kNoAccessText);
  EXPECT_EQ(book.people().size(), 1u);
}

TEST_F(MembersTest, TheClassPageOpensItsMembersAndCountsItsUnreadNotices) {
  openCoursePart();
  ASSERT_TRUE(ui().tap("学习班")) << ui().lastError();
  ui().settle();
  waitForNetwork();
  ui().settle();
  // Only unread notices of this class count: ids 1 and 2. Id 3 is read and id 4 belongs to class
  // 802, so the badge reads 2.
  sql({"insert into notice (id, content, create_time, is_read, uuid) values "
       "(1, '一', '', 0, ?), (2, '二', '', 0, ?), (3, '三', '', 1, ?), (4, '别班', '', 0, '802')",
       {kClass, kClass, kClass}});
  ASSERT_TRUE(ui().tap("2025秋季处级干部培训班")) << ui().lastError();
  ui().settle();
  waitForNetwork();
  ui().settle();
  // Null when the top of the tab stack is some other screen.
  auto page = std::dynamic_pointer_cast<MyStudyClassViewController>(tabStack()->viewControllers().back());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->noticeLabel->isHidden());
  EXPECT_EQ(page->noticeLabel->text(), "2");

  // The members: the class's uuid names their stored copy.
  page->buttonClick(MyStudyClassViewController::kMembersTag);
  ui().settle();
  waitForNetwork();
  ui().settle();
  members = std::dynamic_pointer_cast<PersonnelListViewController>(tabStack()->viewControllers().back());
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->uuid, page->userClazz->uuid);
  EXPECT_EQ(members->title(), "班级同学");
  EXPECT_EQ(members->list.size(), 4u);

  // Another screen on top leaves the badge as it was.
  sql({"update notice set is_read = 1 where id = 1", {}});
  page->loadNoticeData();
  EXPECT_EQ(page->noticeLabel->text(), "2");
  tabStack()->popViewController(true);
  members.reset();
  ui().settle();
  EXPECT_EQ(page->noticeLabel->text(), "1") << "refreshed when the page comes back";

  // With no unread notice left the badge is hidden rather than showing 0.
  sql({"update notice set is_read = 1", {}});
  page->loadNoticeData();
  EXPECT_TRUE(page->noticeLabel->isHidden());
}

}  // namespace
}  // namespace communitytest
