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
#include "shell/MainViewController.h"
#include "shell/TabBarController.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {
namespace {

class LauncherTest : public ShellTest {
 protected:
  MainViewController* launcher() { return rootStackTop<MainViewController>(); }
  ui::NavigationController* stack() { return dynamic_cast<ui::NavigationController*>(root()); }
  std::vector<std::string> popupTitles() {
    std::vector<std::string> titles;
    for (const auto& n : launcher()->_urgentNoticePopListView->list) titles.push_back(n->title);
    return titles;
  }
  void answerNotices(const std::string& json) {
    server().handle("info!pop", [json](const sample::RecordedRequest&) { return sample::jsonResponse(json); });
  }
  // Back to the launcher from a pushed page, waiting for its new requests.
  void backToLauncher() {
    // The page's loading spinner blocks the screen until the page is in.
    ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
    server().clearRequests();
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
    settleLauncher();
  }
};

TEST_F(LauncherTest, ShowsTheCountsAndTheUnreadNoticesNumbered) {
  signIn();
  ASSERT_NE(launcher(), nullptr);
  EXPECT_EQ(launcher()->peopleNumber->text(), "移动课程数：6　移动在线人数：1");
  ASSERT_TRUE(launcher()->popover->isShown());
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"关于系统升级维护的通知", "关于完成年度学时的提醒"}));
  const std::string screen = ui().describe();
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
  loop().runFor(0.19);
  EXPECT_EQ(stack()->viewControllers().size(), 1u) << "the page opens 0.2 s later";
  loop().runFor(0.01);
  auto* news = dynamic_cast<NewsViewController*>(stack()->topViewController());
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->title(), "公告");
  const std::string portal = app().baseUrl().substr(0, app().baseUrl().size() - 3);
  EXPECT_EQ(news->url, portal + "/portal/info!mobileDetail.action?info.id=322");
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_EQ(news->webView->title(), "关于完成年度学时的提醒");
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the loading spinner went with the page";

  // A detail page opened directly leaves on the first back; the launcher
  // offers only the notice still unread.
  backToLauncher();
  ASSERT_NE(launcher(), nullptr);
  ASSERT_TRUE(launcher()->popover->isShown());
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"关于系统升级维护的通知"}));
}

TEST_F(LauncherTest, NoticeAnswersKeepReadMarksAndRefusalsChangeNothing) {
  answerNotices(R"({"status":1,"info":[{"id":1,"title":"A","pub_date":"d"},{"id":2,"title":"B","pub_date":"d"},)"
                R"({"id":3,"title":"C","pub_date":"d"}]})");
  signIn();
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
  EXPECT_EQ(launcher()->peopleNumber->text(), "移动课程数：12　移动在线人数：");

  // Offline: no pop-up, the counts line unchanged, the grid still works.
  launcher()->popover->dismiss();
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
  news->webView->clickLink(news->webView->links()[0]);
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_TRUE(news->canGoBack);
  EXPECT_EQ(news->webView->title(), "关于系统升级维护的通知");

  ASSERT_TRUE(ui().back());
  ASSERT_TRUE(waitFor([&] { return !news->webView->isLoading(); }));
  EXPECT_EQ(stack()->topViewController(), news) << "back returned to the list";
  EXPECT_EQ(news->webView->title(), "通知公告");
  EXPECT_FALSE(news->canGoBack);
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
  for (const auto& r : server().requests()) EXPECT_NE(r.path.rfind("/portal/", 0), 0u) << "nothing was fetched";
}

TEST_F(LauncherTest, HelpAndRankingPagesComeFromTheirAddresses) {
  app().ctx().settings().set(base::Settings::kHelpUrl,
                             app().baseUrl().substr(0, app().baseUrl().size() - 3) + "/mobile_help/index.html");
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
    launcher()->popover->dismiss();
  }
}

TEST_F(LauncherTest, TheSiblingApplicationIsOpenedOrOfferedForInstalling) {
  signIn();
  launcher()->popover->dismiss();
  auto& application = ui::Application::shared();
  ASSERT_TRUE(ui().tap("Wendoria"));
  ASSERT_NE(application.frontAlert(), nullptr);
  EXPECT_EQ(application.frontAlert()->message, "请安装Wendoria软件");
  EXPECT_FALSE(application.frontAlert()->title);
  ASSERT_TRUE(ui().answerAlert("暂不安装"));
  EXPECT_TRUE(application.openedURLs().empty());
  ASSERT_TRUE(ui().tap("Wendoria"));
  ASSERT_TRUE(ui().answerAlert("安装"));
  ASSERT_EQ(application.openedURLs().size(), 1u);
  EXPECT_EQ(application.openedURLs()[0], app().ctx().settings().get(base::Settings::kSiblingStoreUrl));

  application.setCanOpenScheme("orvanelearn", true);
  ASSERT_TRUE(ui().tap("Wendoria"));
  EXPECT_EQ(application.frontAlert(), nullptr);
  EXPECT_EQ(application.openedURLs().back(), app().ctx().settings().get(base::Settings::kSiblingScheme));
}

TEST_F(LauncherTest, TheCoursePartOpensInItsTabContainerAndReturns) {
  signIn();
  launcher()->popover->dismiss();
  ASSERT_TRUE(ui().tap("移动学习"));
  auto* tabs = dynamic_cast<TabBarController*>(launcher()->navigationController()->presentedViewController());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->modalTransitionStyle, ui::ModalTransitionStyle::CrossDissolve);
  ui().settle();
  EXPECT_EQ(hub().tabBarController.lock().get(), tabs);
  ASSERT_EQ(tabs->viewControllers().size(), 5u);
  for (const auto& tab : tabs->viewControllers()) {
    ASSERT_TRUE(tab->tabBarItem().image) << tab->tabBarItem().title;
    EXPECT_EQ(tab->tabBarItem().image->renderingMode, ui::ImageRenderingMode::AlwaysOriginal);
  }
  ASSERT_NE(ui().visibleScreen(), nullptr);
  EXPECT_EQ(ui().visibleScreen()->title(), "首页") << "the first tab: the home page";

  server().clearRequests();
  ASSERT_TRUE(ui().tap("返回"));
  ui().settle();
  settleLauncher();
  EXPECT_EQ(ui().visibleScreen(), launcher());
  EXPECT_EQ(server().requestsFor("stat").size(), 1u) << "the launcher appeared again";
}

TEST(UrgentNoticePopListViewTest, RowsGrowWithTheirTitleAndReportTheirIndex) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  resources::registerScenes();
  auto popup = std::make_shared<UrgentNoticePopListView>(ui::Rect{0, 0, 240, 284});
  const std::string longTitle(30, 'x');  // 15 points of 15-point text each: 450 points
  EXPECT_EQ(UrgentNoticePopListView::rowHeight("short", 1, 240), ui::TextMetrics::lineHeight(15) + 16);
  const double width = 240 - ui::TextMetrics::width("1、", ui::Font::system(15)) - 15;
  EXPECT_EQ(UrgentNoticePopListView::rowHeight(longTitle, 1, 240),
            ui::TextMetrics::boundingSize(longTitle, ui::Font::system(15), width).height + 16);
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
  ASSERT_TRUE(popup->mainTableView->userSelectRow(ui::IndexPath{0, 1}));
  EXPECT_EQ(recorder.rows, (std::vector<int64_t>{1}));
  EXPECT_FALSE(popup->mainTableView->indexPathForSelectedRow()) << "the row is deselected";
  auto* cell = dynamic_cast<UrgentNoticeCell*>(popup->mainTableView->cellForRow(ui::IndexPath{0, 1}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->numberLabel->text(), "2、");
}

}  // namespace
}  // namespace shelltest
