// The launcher: its counts line and urgent-notice pop-up, the portal pages in
// the news page, the tab container and the sibling application.
#include <nlohmann/json.hpp>

#include "community/NewsViewController.h"
#include "community/UrgentNoticeCell.h"
#include "community/UrgentNoticePopListView.h"
#include "core/model/UrgentNoticeEntity.h"
#include "core/store/UrgentNoticeDao.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/WebView.h"
#include "platform/base/Settings.h"
#include "shell/MainViewController.h"
#include "shell/TabBarController.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {
namespace {

class LauncherTest : public ShellTest {
 protected:
  // The launcher is read as the top of the root navigation stack. It is null when another screen
  // is on top.
  MainViewController* launcher() { return rootStackTop<MainViewController>(); }
  // The portal origin is the base URL minus its last three characters, the same derivation the
  // server test uses.
  std::string portal() { return app().baseUrl().substr(0, app().baseUrl().size() - 3); }
  ui::NavigationController* stack() { return dynamic_cast<ui::NavigationController*>(root()); }
  std::vector<std::string> popupTitles() {
    std::vector<std::string> titles;
    // Titles are read from the pop-up's list in display order, which the launcher fills with
    // unread notices.
    for (const auto& n : launcher()->_urgentNoticePopListView->list) titles.push_back(n->title);
    return titles;
  }
  void answerNotices(const std::string& json) {
    // The JSON is captured by value because the handler outlives this call and answers every later
    // notice request.
    server().handle("info!pop", [json](const sample::RecordedRequest&) { return sample::jsonResponse(json); });
  }
  // Back to the launcher from a pushed page, waiting for its new requests.
  void backToLauncher() {
    // The page's loading spinner blocks the screen until the page is in.
    ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
    // The requests are cleared only after the spinner has gone, so the page's own traffic is not
    // counted as the launcher's new requests.
    server().clearRequests();
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
    settleLauncher();
  }
};

TEST_F(LauncherTest, ShowsTheCountsAndTheUnreadNoticesNumbered) {
  signIn();
  ASSERT_NE(launcher(), nullptr);
  // The line is built from the server's stat answer: 22 courses and 1 user online.
  EXPECT_EQ(launcher()->peopleNumber->text(), "移动课程数：22　移动在线人数：1");
  ASSERT_TRUE(launcher()->popover->isShown());
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"关于系统升级维护的通知", "关于完成年度学时的提醒"}));
  const std::string screen = ui().describe();
  // Each pop-up row pairs a number label, counting from "1、", with the notice's title label.
  EXPECT_NE(screen.find("\"1、\" | label @titleLabel \"关于系统升级维护的通知\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"2、\" | label @titleLabel \"关于完成年度学时的提醒\""), std::string::npos) << screen;
  // The pop-up is three quarters of the screen wide and half its height,
  // opening below the point in the middle.
  EXPECT_EQ(launcher()->_urgentNoticePopListView->bounds().size, (ui::Size{240, 284}));
  EXPECT_EQ(launcher()->popover->anchorPoint(), (ui::Point{160, 110}));
  EXPECT_EQ(launcher()->popover->arrowDirection(), ui::PopoverArrowDirection::Up);
}

TEST_F(LauncherTest, ATappedNoticeOpensItsPageAndIsNotOfferedAgain) {
  signIn();
  ASSERT_TRUE(ui().tap("关于完成年度学时的提醒")) << ui().lastError();
  EXPECT_FALSE(launcher()->popover->isShown());
  // Running 0.19 s and then 0.01 s brackets the 0.2-second delay between the tap and the page
  // push.
  loop().runFor(0.19);
  EXPECT_EQ(stack()->viewControllers().size(), 1u) << "the page opens 0.2 s later";
  loop().runFor(0.01);
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->title(), "公告");
  const std::string portal = app().baseUrl().substr(0, app().baseUrl().size() - 3);
  // The detail address joins the portal origin with the tapped notice's id, 322.
  EXPECT_EQ(news->url, portal + "/portal/info!mobileDetail.action?info.id=322");
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_EQ(news->webView->title(), "关于完成年度学时的提醒");
  // The spinner shown for the page is removed once the web view finishes loading.
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the loading spinner went with the page";

  // A detail page opened directly leaves on the first back; the launcher
  // offers only the notice still unread.
  backToLauncher();
  ASSERT_NE(launcher(), nullptr);
  ASSERT_TRUE(launcher()->popover->isShown());
  // The tapped notice was marked read, so the launcher's next appearance offers only the other
  // one.
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"关于系统升级维护的通知"}));
}

TEST_F(LauncherTest, TheNoticeTappedIsTheOneOpenedEvenWhenTheListChangesMeanwhile) {
  signIn();
  ASSERT_TRUE(ui().tap("关于完成年度学时的提醒")) << ui().lastError();
  // A later answer replaces the list before the page opens.
  launcher()->_listArray.erase(launcher()->_listArray.begin());
  loop().runFor(0.2);
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->url, portal() + "/portal/info!mobileDetail.action?info.id=322");
  // Only the tapped notice became read; the other stays unread.
  auto unread = UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead();
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0]->title, "关于系统升级维护的通知");
}

TEST_F(LauncherTest, ANoticeWhosePageCouldNotOpenStaysUnreadAndIsOfferedAgain) {
  signIn();
  ASSERT_TRUE(ui().tap("关于完成年度学时的提醒")) << ui().lastError();
  // Another screen's animated push is under way when the page would open:
  // the stack refuses the notice's page.
  auto other = std::make_shared<ui::ViewController>();
  // The other screen's animated push holds off further pushes, as the container guard does, so the
  // notice's page is refused.
  stack()->pushViewController(other, true);
  loop().runFor(0.2);
  EXPECT_EQ(stack()->topViewController(), other.get());
  // A page that never opened leaves both notices unread.
  EXPECT_EQ(UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead().size(), 2u);

  // Back on the launcher, both notices are offered again.
  ui().settle();
  server().clearRequests();
  // The pop is not animated, so the launcher reappears and asks for notices again within
  // settleLauncher.
  stack()->popViewController(false);
  settleLauncher();
  ASSERT_TRUE(launcher()->popover->isShown());
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"关于系统升级维护的通知", "关于完成年度学时的提醒"}));
}

TEST_F(LauncherTest, ANoticeWithoutANumberIdOpensNoPageSaysSoAndIsNotOfferedAgain) {
  // Only the last entry has a usable numeric id. The others lack an id, or carry letters, null,
  // zero, a number with trailing letters, a boolean, or exponent text.
  answerNotices(R"({"status":1,"info":[{"title":"无号","pub_date":"d"},{"id":"abc","title":"字母","pub_date":"d"},)"
                R"({"id":null,"title":"空号","pub_date":"d"},{"id":0,"title":"零号","pub_date":"d"},)"
                R"({"id":"12abc","title":"杂号","pub_date":"d"},{"id":true,"title":"真号","pub_date":"d"},)"
                R"({"id":"1e3","title":"幂号","pub_date":"d"},{"id":5,"title":"有号","pub_date":"d"}]})");
  signIn();
  ASSERT_EQ(popupTitles(),
            (std::vector<std::string>{"无号", "字母", "空号", "零号", "杂号", "真号", "幂号", "有号"}));
  std::vector<std::string> offered = popupTitles();
  // true would come back from the table as notice 1, "1e3" as notice 1000.
  for (const char* title : {"无号", "字母", "空号", "零号", "杂号", "真号", "幂号"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(ui().tap(title)) << ui().lastError();
    loop().runFor(0.2);
    EXPECT_EQ(overlayText(), MainViewController::kCannotOpenText);
    // This waits 2.5 s, long enough for the overlay text to go before the next tap.
    loop().runFor(2.5);  // the text goes
    ui().settle();
    EXPECT_EQ(stack()->viewControllers().size(), 1u) << "no page for an id the answer did not give";
    // The launcher appears again and asks again: the notice stays read.
    ASSERT_TRUE(ui().tap("最新动态")) << ui().lastError();
    ui().settle();
    backToLauncher();
    // The tapped title was first in the offered order, so dropping the first entry gives the list
    // expected next.
    offered.erase(offered.begin());
    ASSERT_TRUE(launcher()->popover->isShown());
    EXPECT_EQ(popupTitles(), offered);
  }
}

TEST_F(LauncherTest, ANoticeAnswerArrivingAfterTheLauncherLeftOpensNoPopUp) {
  signIn();
  launcher()->popover->dismiss();
  MainViewController* main = launcher();
  answerNotices(R"({"status":1,"info":[{"id":9,"title":"新的","pub_date":"d"}]})");
  // A half-second delay lets the launcher leave again before the answer arrives.
  server().setControl("info!pop", {.delaySeconds = 0.5});
  ASSERT_TRUE(ui().tap("最新动态"));
  ui().settle();
  ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
  ASSERT_TRUE(ui().back());  // the launcher appears again and asks for its notices...
  ui().settle();
  ASSERT_TRUE(ui().tap("最新动态"));  // ...and leaves before the answer
  ui().settle();
  auto answered = [] {
    for (const auto& n : UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead())
      if (n->title == "新的") return true;
    return false;
  };
  // The notice's arrival in the table shows that the late answer was handled. The pop-up must
  // still stay closed on a launcher no longer shown.
  ASSERT_TRUE(waitFor(answered));
  loop().drain();
  EXPECT_FALSE(main->popover->isShown());
}

TEST_F(LauncherTest, TheCountsLineNeedsAtLeastOneEntry) {
  struct Case {
    const char* answer;
    const char* line;
  };
  const Case cases[] = {
      {R"({"status":1})", "移动课程数：　移动在线人数："},
      {R"({})", "移动课程数：22　移动在线人数：1"},  // the line of the sign-in stays
      {R"([1,2])", "移动课程数：22　移动在线人数：1"},
  };
  signIn();
  ASSERT_EQ(launcher()->peopleNumber->text(), "移动课程数：22　移动在线人数：1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The line is reset before each case, so every case starts from the same text whatever the
    // previous one left.
    launcher()->peopleNumber->setText("移动课程数：22　移动在线人数：1");
    const std::string answer = c.answer;
    server().handle("stat", [answer](const sample::RecordedRequest&) { return sample::jsonResponse(answer); });
    launcher()->popover->dismiss();
    ASSERT_TRUE(ui().tap("最新动态"));
    ui().settle();
    backToLauncher();
    EXPECT_EQ(launcher()->peopleNumber->text(), c.line);
  }
}

TEST_F(LauncherTest, NoticeAnswersKeepReadMarksAndRefusalsChangeNothing) {
  answerNotices(R"({"status":1,"info":[{"id":1,"title":"A","pub_date":"d"},{"id":2,"title":"B","pub_date":"d"},)"
                R"({"id":3,"title":"C","pub_date":"d"}]})");
  signIn();
  // Notice 2 is marked read before the next answer arrives. The answer that repeats it must not
  // clear that mark.
  UrgentNoticeDao::sharedInstance().updateUrgentNoticeIsReadWith(2);
  // Each new appearance of the launcher asks again.
  auto reappear = [&] {
    launcher()->popover->dismiss();
    ASSERT_TRUE(ui().tap("最新动态")) << ui().lastError();
    ui().settle();
    backToLauncher();
    ASSERT_NE(launcher(), nullptr);
  };
  ASSERT_NO_FATAL_FAILURE(reappear());
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"A", "C"})) << "B kept its read mark";

  // A refusal leaves the table as it was.
  answerNotices(R"({"status":0})");
  ASSERT_NO_FATAL_FAILURE(reappear());
  EXPECT_EQ(UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead().size(), 2u);
  EXPECT_FALSE(launcher()->popover->isShown());

  // An empty list empties it: no pop-up.
  answerNotices(R"({"status":1,"info":[]})");
  ASSERT_NO_FATAL_FAILURE(reappear());
  EXPECT_TRUE(UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead().empty());
  EXPECT_FALSE(launcher()->popover->isShown());
}

TEST_F(LauncherTest, CountsWithoutOnlineUsersAndOfflineLauncher) {
  server().handle("stat", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(R"({"status":1,"courseCount":12})");
  });
  signIn();
  // With courseCount alone, the online number is left blank rather than filled with a default.
  EXPECT_EQ(launcher()->peopleNumber->text(), "移动课程数：12　移动在线人数：");

  // Offline: no pop-up, the counts line unchanged, the grid still works.
  launcher()->popover->dismiss();
  // Offline, the launcher's reappearance leaves the counts line and the pop-up as they were, and
  // the grid tiles still open their pages.
  offline();
  ASSERT_TRUE(ui().tap("学习排行"));
  ui().settle();
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_FALSE(launcher()->popover->isShown());
  EXPECT_EQ(launcher()->peopleNumber->text(), "移动课程数：12　移动在线人数：");
}

TEST_F(LauncherTest, APortalListLeadsToItsItemsAndBackWalksTheHistory) {
  signIn();
  launcher()->popover->dismiss();
  ASSERT_TRUE(ui().tap("通知公告"));
  ui().settle();
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->title(), "通知公告");
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading() && !news->webView->links().empty(); }));
  EXPECT_EQ(news->webView->title(), "通知公告");
  // Following a link inside the page sets canGoBack, so the first back walks the web history
  // instead of leaving.
  news->webView->clickLink(news->webView->links()[0]);
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_TRUE(news->canGoBack);
  EXPECT_EQ(news->webView->title(), "关于系统升级维护的通知");

  ASSERT_TRUE(ui().back());
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_EQ(stack()->topViewController(), news) << "back returned to the list";
  EXPECT_EQ(news->webView->title(), "通知公告");
  EXPECT_FALSE(news->canGoBack);
  // With no web history left, back leaves the page and returns to the launcher.
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_EQ(stack()->topViewController(), launcher());
}

TEST_F(LauncherTest, OfflineAPageNeverShownStaysEmptyAndTheSpinnerGoes) {
  signIn();
  launcher()->popover->dismiss();
  offline();
  ASSERT_TRUE(ui().tap("政策文件"));
  ui().settle();
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_EQ(news->webView->title(), "");
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);
  // rfind at position 0 finds only a leading "/portal/". Any match would mean a portal page was
  // fetched while offline.
  for (const auto& r : server().requests()) EXPECT_NE(r.path.rfind("/portal/", 0), 0u) << "nothing was fetched";
}

TEST_F(LauncherTest, HelpAndRankingPagesComeFromThePortal) {
  // The help page's setting is unset: the base address alone leads there.
  ASSERT_EQ(app().ctx().settings().get(base::Settings::kHelpUrl), "");
  signIn();
  launcher()->popover->dismiss();
  for (const char* item : {"学习排行", "帮助中心"}) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(ui().tap(item));
    ui().settle();
    auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
    ASSERT_NE(news, nullptr);
    ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
    EXPECT_EQ(news->webView->title(), item);
    ASSERT_TRUE(ui().back());
    ui().settle();
    // Each return makes the launcher offer the pop-up again, so it is dismissed before the next
    // tap.
    launcher()->popover->dismiss();
  }
  // A non-empty help setting is used as the page address as it stands.
  app().ctx().settings().set(base::Settings::kHelpUrl, "http://help.example/index.html");
  ASSERT_TRUE(ui().tap("帮助中心"));
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->url, "http://help.example/index.html");
}

TEST_F(LauncherTest, ThePortalIsTheBaseAddressWithoutItsFinalTmSegment) {
  // Only a final "tm" path segment is removed, with or without a trailing slash. "tm" as a host,
  // or inside "tmp" or "atm", is kept. "/tm/tm" loses just the last segment, and a base whose last
  // segment is not "tm" is unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h:8080/tm", "http://h:8080"},
      {"http://h:8080/tm/", "http://h:8080"},
      {"http://tm.example/tm", "http://tm.example"},
      {"http://tm", "http://tm"},
      {"http://atm.example:81/tm", "http://atm.example:81"},
      {"http://h/tmp/tm", "http://h/tmp"},
      {"http://h/tm/tm", "http://h/tm"},
      {"http://h/tm/app", "http://h/tm/app"},
      {"http://h/atm", "http://h/atm"},
  };
  for (const auto& [base, portal] : cases) {
    SCOPED_TRACE(base);
    app().ctx().settings().set(base::Settings::kBaseUrl, base);
    EXPECT_EQ(MainViewController::portalAddress(), portal);
  }
}

TEST_F(LauncherTest, TheDiscussionBoardsOpenFromTheLauncherAndBackReturnsToIt) {
  signIn();
  launcher()->popover->dismiss();
  ASSERT_TRUE(ui().tap("交流分享"));
  ui().settle();
  ASSERT_NE(stack()->topViewController(), launcher());
  EXPECT_EQ(stack()->topViewController()->title(), "交流分享");
  // The board list comes from the network, so this waits until its text appears on screen.
  ASSERT_TRUE(waitFor([&] { return ui().describe().find("学习交流") != std::string::npos; })) << ui().describe();
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  EXPECT_EQ(stack()->topViewController(), launcher());
}

TEST_F(LauncherTest, TheSiblingApplicationIsOpenedOrOfferedForInstalling) {
  signIn();
  launcher()->popover->dismiss();
  auto& application = ui::Application::shared();
  // While the sibling's scheme cannot be opened, the tile raises an untitled alert offering to
  // install it.
  ASSERT_TRUE(ui().tap("Wendoria"));
  ASSERT_NE(application.frontAlert(), nullptr);
  EXPECT_EQ(application.frontAlert()->message, "请安装Wendoria软件");
  EXPECT_FALSE(application.frontAlert()->title);
  ASSERT_TRUE(ui().answerAlert("暂不安装"));
  // Declining the install opens no URL.
  EXPECT_TRUE(application.openedURLs().empty());
  ASSERT_TRUE(ui().tap("Wendoria"));
  ASSERT_TRUE(ui().answerAlert("安装"));
  ASSERT_EQ(application.openedURLs().size(), 1u);
  // With no store URL set, the install address is a page on the portal's origin. Once a store URL
  // is set, that URL is opened instead.
  EXPECT_EQ(application.openedURLs()[0], portal() + "/app/sibling.html") << "unset: on the portal's host";
  app().ctx().settings().set(base::Settings::kSiblingStoreUrl, "http://store.example/sibling");
  ASSERT_TRUE(ui().tap("Wendoria"));
  ASSERT_TRUE(ui().answerAlert("安装"));
  EXPECT_EQ(application.openedURLs().back(), "http://store.example/sibling");

  // Once the scheme reports as openable, the tile opens the configured scheme URL directly and
  // raises no alert.
  application.setCanOpenScheme("orvanelearn", true);
  ASSERT_TRUE(ui().tap("Wendoria"));
  EXPECT_EQ(application.frontAlert(), nullptr);
  EXPECT_EQ(application.openedURLs().back(), app().ctx().settings().get(base::Settings::kSiblingScheme));
}

TEST_F(LauncherTest, TheCoursePartOpensInItsTabContainerAndReturns) {
  signIn();
  launcher()->popover->dismiss();
  ASSERT_TRUE(ui().tap("移动学习"));
  // The course part is presented modally over the launcher's navigation stack with a
  // cross-dissolve, and it is registered with the hub as the tab container.
  auto* tabs = dynamic_cast<TabBarController*>(launcher()->navigationController()->presentedViewController());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->modalTransitionStyle, ui::ModalTransitionStyle::CrossDissolve);
  ui().settle();
  EXPECT_EQ(hub().tabBarController.lock().get(), tabs);
  ASSERT_EQ(tabs->viewControllers().size(), 5u);
  for (const auto& tab : tabs->viewControllers()) {
    ASSERT_TRUE(tab->tabBarItem().image) << tab->tabBarItem().title;
    // Each of the five tabs carries an image drawn in its original colours rather than tinted.
    EXPECT_EQ(tab->tabBarItem().image->renderingMode, ui::ImageRenderingMode::AlwaysOriginal);
  }
  ASSERT_NE(ui().visibleScreen(), nullptr);
  EXPECT_EQ(ui().visibleScreen()->title(), "首页") << "the first tab: the home page";

  // The home page's spinner holds the finger until its list is in.
  waitForNetwork();
  ui().settle();
  server().clearRequests();
  // The back button dismisses the tab container. Clearing requests just before it makes the single
  // stat request below proof that the launcher appeared again.
  ASSERT_TRUE(ui().tap("返回")) << ui().lastError();
  ui().settle();
  settleLauncher();
  EXPECT_EQ(ui().visibleScreen(), launcher());
  EXPECT_EQ(server().requestsFor("stat").size(), 1u) << "the launcher appeared again";
}

TEST(UrgentNoticePopListViewTest, RowsGrowWithTheirTitleAndReportTheirIndex) {
  // The pop-up is exercised without a server. Row heights and selection need only the registered
  // scenes.
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  resources::registerScenes();
  auto popup = std::make_shared<UrgentNoticePopListView>(ui::Rect{0, 0, 240, 284});
  const std::string longTitle(30, 'x');  // 15 points of 15-point text each: 450 points
  // A title that fits on one line gets one 15-point line height plus 16 points of padding.
  EXPECT_EQ(UrgentNoticePopListView::rowHeight("short", 1, 240), ui::TextMetrics::lineHeight(15) + 16);
  // The title's wrap width is the row width minus the number label's width and 15 more points.
  const double width = 240 - ui::TextMetrics::width("1、", ui::Font::system(15)) - 15;
  EXPECT_EQ(UrgentNoticePopListView::rowHeight(longTitle, 1, 240),
            ui::TextMetrics::boundingSize(longTitle, ui::Font::system(15), width).height + 16);
  // The 450-point title wraps to more than two lines, so its row is taller than two line heights.
  EXPECT_GT(UrgentNoticePopListView::rowHeight(longTitle, 1, 240), 2 * ui::TextMetrics::lineHeight(15));

  struct Recorder : UrgentNoticePopListViewDelegate {
    std::vector<int64_t> rows;
    void groupClick(int64_t row) override { rows.push_back(row); }
  } recorder;
  popup->delegate = &recorder;
  std::vector<std::shared_ptr<UrgentNoticeEntity>> notices;
  for (const char* title : {"一", "二"}) {
    auto n = std::make_shared<UrgentNoticeEntity>();
    n->title = title;
    notices.push_back(n);
  }
  popup->reloadData(notices);
  // Selecting the second row reports index 1 to the delegate and deselects the row again. Its
  // number label reads one more than the index.
  ASSERT_TRUE(popup->mainTableView->userSelectRow(ui::IndexPath{0, 1}));
  EXPECT_EQ(recorder.rows, (std::vector<int64_t>{1}));
  EXPECT_FALSE(popup->mainTableView->indexPathForSelectedRow()) << "the row is deselected";
  auto* cell = dynamic_cast<UrgentNoticeCell*>(popup->mainTableView->cellForRow(ui::IndexPath{0, 1}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->numberLabel->text(), "2、");
}

}  // namespace
}  // namespace shelltest
