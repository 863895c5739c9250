// The home page: its groups and tiles, the banner carousel and what each
// kind of banner opens, pulling down, and the reload of the user's courses.
#include <nlohmann/json.hpp>

#include "courses/CollectionHeaderCell.h"
#include "courses/MyHeadView.h"
#include "courses/RecommendViewController.h"
#include "platform/base/Settings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace coursetest {
namespace {

using json = nlohmann::json;
// The demo user's enrolments in the sample server's catalogue.
constexpr size_t kDemoEnrolments = 9;

class HomePageTest : public CoursesTest {
 protected:
  RecommendViewController* home() { return dynamic_cast<RecommendViewController*>(ui().visibleScreen()); }
  ui::CollectionView& grid() { return *home()->courseCollectionView; }
  CollectionHeaderCell* banner() { return dynamic_cast<CollectionHeaderCell*>(grid().cellForItem({0, 0})); }
  CollectionHeaderCell* visibleBanner() {
    grid().setContentOffset({0, 0});
    return banner();
  }
  ui::Label* tileLabel(const ui::IndexPath& at, int64_t tag) {
    grid().scrollToItem(at, ui::CollectionViewScrollPosition::Top, false);
    auto* cell = grid().cellForItem(at);
    return cell ? cell->contentView().viewWithTagAs<ui::Label>(tag) : nullptr;
  }
  void answerRecommend(const json& answer) {
    server().handle("recommend", [answer](const sample::RecordedRequest&) { return sample::jsonValueResponse(answer); });
  }
};

TEST_F(HomePageTest, ShowsTheBannerTheCourseGroupsAndTheCategoryGroups) {
  base::UserDefaults::standard().setBool("isEnable3G", true);
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  EXPECT_FALSE(base::UserDefaults::standard().boolForKey("isEnable3G")) << "cellular consent asked afresh";
  auto asked = server().requestsFor("recommend");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("user_id"), shelltest::kUserID);
  EXPECT_EQ(asked[0].param("device"), "1");
  // Banner, "最新课程", "最热课程", one category group.
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; }));
  EXPECT_EQ(grid().numberOfItemsInSection(1), 3);
  EXPECT_EQ(grid().rectForItem({0, 0}).size, (ui::Size{320, 220}));
  EXPECT_EQ(grid().rectForItem({1, 0}).size, (ui::Size{138, 175}));
  EXPECT_EQ(grid().rectForItem({3, 0}).size, (ui::Size{90, 226})) << "the first category group";

  // Newest: creation times; hottest: the count, only it in the theme colour.
  EXPECT_EQ(tileLabel({1, 0}, 8)->text(), "应急管理实务\n\n\n");
  EXPECT_EQ(tileLabel({1, 0}, 10)->text(), "2026-01-05");
  auto* hot = tileLabel({2, 0}, 10);
  ASSERT_TRUE(hot->attributedText());
  EXPECT_EQ(hot->attributedText()->string(), "402 人选课");
  EXPECT_EQ(hot->attributedText()->attributesAt(0).foregroundColor, courses::kThemeColor);
  EXPECT_NE(hot->attributedText()->attributesAt(4).foregroundColor, courses::kThemeColor);
  tileLabel({1, 0}, 8);
  auto* logo = grid().cellForItem({1, 0})->contentView().viewWithTagAs<ui::ImageView>(7);
  EXPECT_EQ(logo->imageURL(), app().baseUrl() + "/upload/logo/1004_2.jpg");
  EXPECT_EQ(logo->placeholderImage()->name, "bg_course_image");
  tileLabel({2, 0}, 8);
  MyHeadView* header = nullptr;
  for (const auto& sub : grid().subviews())
    if (auto* h = dynamic_cast<MyHeadView*>(sub.get()); h && h->titleLabel->text() == RecommendViewController::kHottest)
      header = h;
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleLabel->text(), RecommendViewController::kHottest);
  EXPECT_EQ(header->moreButton->tag, 102);

  // The user's courses were stored as the page came on screen.
  EXPECT_EQ(rows({"select * from user_course"}).size(), kDemoEnrolments);
  EXPECT_EQ(rows({"select * from course where id = 1004"}).size(), 1u);
}

TEST_F(HomePageTest, AGroupShowsAtMostSixTilesAndARefusedAnswerLeavesTheBanner) {
  json many = json::array();
  for (int i = 0; i < 9; ++i) many.push_back({{"course_id", 1001}, {"course_name", "课" + std::to_string(i)}});
  answerRecommend({{"status", 1},
                   {"recommend_big", json::array()},
                   {"recommend_small", {{{"category_name", "推荐"}, {"course", many}}}},
                   {"category", json::array()}});
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 2; }));
  EXPECT_EQ(grid().numberOfItemsInSection(1), 6);
  EXPECT_EQ(tileLabel({1, 0}, 10)->text(), "") << "other groups have no third line";
  ASSERT_NE(visibleBanner(), nullptr);
  EXPECT_TRUE(banner()->scrollView->isHidden());
  EXPECT_FALSE(banner()->headImageView->isHidden());

  answerRecommend({{"status", 0}});
  ASSERT_TRUE(ui().pullToRefresh(&grid())) << ui().lastError();
  EXPECT_FALSE(grid().refreshHeader()->isRefreshing()) << "the pull ends at once";
  EXPECT_TRUE(waitFor([&] { return grid().numberOfSections() == 1; }));
  waitForNetwork();
  ui().settle();
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "no spinner stays up";

  offline();
  server().clearRequests();
  ASSERT_TRUE(ui().pullToRefresh(&grid()));
  EXPECT_EQ(overlayText(), "网络连接失败! ");
  EXPECT_TRUE(server().requestsFor("recommend").empty());
}

// Offline, a home page never loaded shows the banner alone and says why;
// one loaded before shows the copy stored then, without a word.
TEST_F(HomePageTest, OfflineTheHomePageSaysWhyItIsEmptyUnlessACopyWasStored) {
  signIn();
  rootStackTop<MainViewController>()->popover->dismiss();
  offline();
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  ASSERT_NE(home(), nullptr);
  EXPECT_TRUE(waitFor([&] { return overlayText() == "网络连接失败,暂无可显示的内容"; }));
  EXPECT_EQ(grid().numberOfSections(), 1);
  EXPECT_TRUE(server().requestsFor("recommend").empty());
  loop().runFor(ShowManager::kTextDuration);

  wifi();
  ASSERT_TRUE(ui().pullToRefresh(&grid())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; }));
  waitForNetwork();
  ui().settle();
  offline();
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  ASSERT_NE(home(), nullptr);
  EXPECT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; })) << "the stored copy";
  ui().settle();
  EXPECT_EQ(overlayText(), "");
}

// A server that trickles the recommendations a byte a second never goes
// silent, so only the total limit of an answer ends the wait: then the page
// is what a failed request leaves (nothing stored yet: the banner alone)
// and says that the server did not answer in time; no spinner stays up,
// and a pull asks again.
TEST_F(HomePageTest, ATricklingAnswerEndsAsAFailedRequestAndAPullAsksAgain) {
  signIn();
  rootStackTop<MainViewController>()->popover->dismiss();
  app().ctx().settings().set(base::Settings::kAnswerTimeout, "1");
  server().setControl("recommend", {.bytesPerSecond = 1});
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  waitForNetwork();  // the request has ended
  ui().settle();
  ASSERT_NE(home(), nullptr);
  EXPECT_TRUE(waitFor([&] { return overlayText() == "服务器响应超时,暂无可显示的内容"; }));
  EXPECT_EQ(grid().numberOfSections(), 1);
  EXPECT_FALSE(spinnerUp()) << "no spinner stays up";
  loop().runFor(ShowManager::kTextDuration);

  server().clearControls();
  ASSERT_TRUE(ui().pullToRefresh(&grid())) << ui().lastError();
  EXPECT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; }));
  EXPECT_EQ(server().requestsFor("recommend").size(), 2u);
}

// The spinner of a list being read holds the finger as every spinner does:
// while the recommendations are out neither the page's way back nor another
// tab (tapped or chosen by name) is taken; once they are in, the client is
// usable again. Back on the launcher its notices are asked for again: their
// answer is held, so no pop-up comes over the launcher at a moment of its
// own.
TEST_F(HomePageTest, WhileTheRecommendationsAreOutTheirSpinnerHoldsTheFinger) {
  signIn();
  rootStackTop<MainViewController>()->popover->dismiss();
  testsupport::HeldAnswer recommendations(server(), "recommend");
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("recommend").empty(); }));
  auto spinner = ShowManager::sharedManager().hud;
  ASSERT_NE(spinner, nullptr) << "the answer is still out";
  EXPECT_EQ(spinner->labelText, "加载中,请稍后...");
  EXPECT_FALSE(ui().tap("返回"));
  EXPECT_NE(ui().lastError().find("covered by overlay spinner"), std::string::npos) << ui().lastError();
  EXPECT_FALSE(ui().tap("全部课程"));
  EXPECT_NE(ui().lastError().find("covered by overlay spinner"), std::string::npos) << ui().lastError();
  // The window's spinner covers the tab bar too: a tab chosen by name is not.
  EXPECT_FALSE(ui().switchTab("学习中心"));
  EXPECT_NE(ui().lastError().find("covered by overlay spinner"), std::string::npos) << ui().lastError();
  EXPECT_NE(home(), nullptr) << "the page was left under its spinner";

  recommendations.release();
  waitForNetwork();
  EXPECT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
  testsupport::HeldAnswer notices(server(), "info!pop");
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  EXPECT_TRUE(ui().tap("通知公告")) << ui().lastError();
  notices.release();
  waitForNetwork();
}

TEST_F(HomePageTest, TilesAndBannersOpenTheCoursePageAsAnOpenerShould) {
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; }));
  auto* stack = tabStack();
  grid().scrollToItem({2, 0}, ui::CollectionViewScrollPosition::Top, false);
  ASSERT_TRUE(ui().selectItem(&grid(), {2, 0})) << ui().lastError();
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(stack->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->courseID, "1005");
  EXPECT_TRUE(page->isSingleCourse);
  EXPECT_EQ(page->pushType, 4);
  EXPECT_TRUE(page->hidesBottomBarWhenPushed);
  settlePage(*page);
  ASSERT_TRUE(ui().back());
  ui().settle();

  // Banner of type 1: the same page for its course.
  home()->recommendSelectedWith(0);
  ui().settle();
  page = dynamic_cast<CourseDetailViewController*>(stack->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->courseID, "1001");
  EXPECT_EQ(page->pushType, 4);
  settlePage(*page);
  ASSERT_TRUE(ui().back());
  ui().settle();
}

TEST_F(HomePageTest, ATileOrBannerThatNamesNoCourseOpensNothing) {
  json tiles = {{{"course_id", nullptr}, {"course_name", "空"}},
                {{"course_name", "缺"}},
                {{"course_id", ""}, {"course_name", "无"}},
                {{"course_id", 1005}, {"course_name", "有"}}};
  json banners = {{{"type", 1}, {"param", nullptr}},
                  {{"type", 1}},
                  {{"type", 1}, {"param", "0"}},
                  {{"type", 2}, {"param", nullptr}, {"category_name", "数字政务"}},
                  {{"type", 1}, {"param", "1001"}}};
  answerRecommend({{"status", 1},
                   {"recommend_big", banners},
                   {"recommend_small", {{{"category_name", "推荐"}, {"course", tiles}}}},
                   {"category", json::array()}});
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 2; }));
  ASSERT_EQ(grid().numberOfItemsInSection(1), 1) << "only the tile that names its course";
  EXPECT_EQ(tileLabel({1, 0}, 8)->text(), "有\n\n\n");

  auto* stack = tabStack();
  server().clearRequests();
  for (int64_t i = 0; i < 4; ++i) {
    home()->recommendSelectedWith(i);
    ui().settle();
    EXPECT_EQ(stack->viewControllers().size(), 1u) << "banner " << i;
    EXPECT_EQ(overlayText(), RecommendViewController::kCannotOpenText) << "banner " << i;
    loop().runFor(2.5);  // the text goes
  }
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("course").empty());
  EXPECT_TRUE(server().requestsFor("course!list").empty());

  home()->recommendSelectedWith(4);
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(stack->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->courseID, "1001");
  settlePage(*page);
  ASSERT_EQ(server().requestsFor("course").size(), 1u);
  EXPECT_EQ(server().requestsFor("course")[0].param("course_id"), "1001");
}

TEST_F(HomePageTest, AWebBannerOpensOnlyAWebAddress) {
  // A stand-in for the web-page screen, so that the opener has one to open.
  ui::Storyboard::registerScene("Main", "DocViewController", [] { return std::make_shared<ui::ViewController>(); });
  json banners = json::array();
  for (const char* url : {"http://127.0.0.1/news/1.html", "javascript:alert(1)", "tel:12345", "file:///etc/passwd",
                          "https://127.0.0.1/news/2.html"})
    banners.push_back({{"type", 3}, {"url", url}, {"logo2_phone", ""}});
  banners.push_back({{"type", 4}, {"param", "1001"}});
  banners.push_back({{"param", "1001"}});
  answerRecommend({{"status", 1}, {"recommend_big", banners}, {"recommend_small", json::array()}, {"category", json::array()}});
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return home()->bigArray.size() == 7; }));
  auto* stack = tabStack();
  const std::vector<bool> opens = {true, false, false, false, true, false, false};
  for (size_t i = 0; i < opens.size(); ++i) {
    home()->recommendSelectedWith(static_cast<int64_t>(i));
    ui().settle();
    EXPECT_EQ(stack->viewControllers().size(), opens[i] ? 2u : 1u) << i;
    if (stack->viewControllers().size() > 1) stack->popViewController(false);
    ui().settle();
  }
}

TEST_F(HomePageTest, TheBannerRepeatsFewItemsAndFollowsTheirCount) {
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return home()->bigArray.size() == 3; }));
  ASSERT_NE(visibleBanner(), nullptr);
  CollectionHeaderCell& cell = *banner();
  auto item = [](int n) { return json{{"type", 1}, {"param", std::to_string(n)}, {"logo2_phone", "/b.jpg"}}; };

  cell.setDataArray({item(1)});
  EXPECT_EQ(cell.pageViews.size(), 3u) << "three views of the one item";
  for (int page : {0, 1, 2}) EXPECT_EQ(cell.itemForPage(page), 0);
  EXPECT_EQ(cell.pageControl->numberOfPages, 1);

  cell.setDataArray({item(1), item(2)});
  EXPECT_EQ(cell.pageViews.size(), 4u);
  EXPECT_EQ(cell.itemForPage(2), 0);
  EXPECT_EQ(cell.itemForPage(3), 1);

  cell.setDataArray({item(1), item(2), item(3), item(4)});
  EXPECT_EQ(cell.pageViews.size(), 4u);
  EXPECT_EQ(cell.itemForPage(3), 3);
  cell.scrollView->currentPageIndex = 3;
  cell.pageControl->setCurrentPage(3);
  // Fewer banners than the page shown: the carousel starts over within them.
  cell.setDataArray({item(1), item(2), item(3)});
  EXPECT_LT(cell.scrollView->currentPageIndex, 3);
  EXPECT_LT(cell.pageControl->currentPage(), 3);
  loop().runFor(CollectionHeaderCell::kInterval + 0.5);
  EXPECT_LT(cell.scrollView->currentPageIndex, 3);

  // No banner: the fixed picture, and the carousel stands still.
  cell.setDataArray({});
  EXPECT_TRUE(cell.scrollView->isHidden());
  EXPECT_FALSE(cell.headImageView->isHidden());
  EXPECT_EQ(cell.pageControl->numberOfPages, 0);
  const int64_t before = cell.scrollView->currentPageIndex;
  loop().runFor(3 * CollectionHeaderCell::kInterval);
  EXPECT_EQ(cell.scrollView->currentPageIndex, before);
}

// The banner turns by itself: what is read of it, and of its dots, does
// not depend on when it is read (a script's `wait` ends at any page).
TEST_F(HomePageTest, TheBannerReadsAsAllItsPagesWheneverItIsRead) {
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  ASSERT_TRUE(waitFor([&] { return home()->bigArray.size() == 3; }));
  ASSERT_NE(visibleBanner(), nullptr);
  ASSERT_TRUE(waitFor([&] { return !ui().loadingPictures(); })) << "the pictures of every page are waited for";
  auto bannerLine = [&] {
    const std::string text = ui().describe();
    const size_t at = text.find("item 0.0: ");
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
  };
  const std::string first = bannerLine();
  EXPECT_NE(first.find("banner @banner, 3 pages turning by themselves: image [640x300], image [640x300], "
                       "image [640x300]"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("pages @pageControl 3, turning by themselves"), std::string::npos) << first;
  for (double step : {CollectionHeaderCell::kInterval + 0.1, 0.1, CollectionHeaderCell::kInterval}) {
    loop().runFor(step);
    EXPECT_EQ(bannerLine(), first) << "page " << banner()->scrollView->currentPageIndex;
  }
  EXPECT_NE(banner()->scrollView->currentPageIndex, 0) << "it turned meanwhile";
}

TEST_F(HomePageTest, BecomingActiveReloadsTheUsersCourses) {
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  sql({"delete from user_course"});
  server().clearRequests();
  base::NotificationCenter::defaultCenter().post("loadUserCourse");
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("user_course!all").empty(); }));
  ASSERT_TRUE(waitFor([&] { return rows({"select * from user_course"}).size() == kDemoEnrolments; }));
}

// A subject tile carries only its picture and its name: every tile of a
// category group shows, whatever id it carries or lacks, and a tap on one
// opens nothing. A course tile still needs its course.
TEST_F(HomePageTest, SubjectTilesShowWithOnlyTheirPictureAndName) {
  const json subjects = {{{"logo2", "/upload/subject/11.jpg"}, {"name", "公文写作"}},
                         {{"logo2", "/upload/subject/12.jpg"}, {"name", "法治建设"}, {"id", nullptr}},
                         {{"logo2", "/upload/subject/21.jpg"}, {"name", "数字政务"}, {"id", "s/21"}}};
  answerRecommend({{"status", 1},
                   {"recommend_big", json::array()},
                   {"recommend_small", {{{"category_name", "推荐"}, {"course", {{{"course_name", "缺课程"}}}}}}},
                   {"category",
                    {{{"category_name", "综合"}, {"subject", subjects}},
                     {{"category_name", "专题"}, {"subject", {{{"logo2", "/upload/subject/31.jpg"}, {"name", "理论学习"}}}}}}}});
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  // Banner, the course group (without tiles), two category groups.
  ASSERT_TRUE(waitFor([&] { return grid().numberOfSections() == 4; }));
  EXPECT_EQ(grid().numberOfItemsInSection(1), 0) << "a course tile that names no course";
  ASSERT_EQ(grid().numberOfItemsInSection(2), 3);
  ASSERT_EQ(grid().numberOfItemsInSection(3), 1);
  EXPECT_EQ(tileLabel({2, 0}, 31)->text(), "公文写作\n\n\n");
  EXPECT_EQ(grid().cellForItem({2, 0})->contentView().viewWithTagAs<ui::ImageView>(30)->imageURL(),
            app().baseUrl() + "/upload/subject/11.jpg");
  EXPECT_EQ(tileLabel({2, 1}, 31)->text(), "法治建设\n\n\n");
  EXPECT_EQ(tileLabel({2, 2}, 31)->text(), "数字政务\n\n\n");
  EXPECT_EQ(tileLabel({3, 0}, 31)->text(), "理论学习\n\n\n");

  auto* stack = tabStack();
  waitForNetwork();
  server().clearRequests();
  grid().scrollToItem({2, 0}, ui::CollectionViewScrollPosition::Top, false);
  ASSERT_TRUE(ui().selectItem(&grid(), {2, 0})) << ui().lastError();
  ui().settle();
  waitForNetwork();
  EXPECT_EQ(stack->viewControllers().size(), 1u);
  // Nothing is asked of the academy (the tiles' own pictures may still come
  // in as the grid scrolls).
  for (const auto& r : server().requests()) EXPECT_EQ(r.path.rfind("/tm/device/", 0), std::string::npos) << r.path;
}

}  // namespace
}  // namespace coursetest
