// The search and its channel guide: keywords arrive as one value, only this
// request's answer shows, the guide's type, year and channel lists, the
// channel table kept for offline use and never emptied by a failure.
#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/util/UtilManager.h"
#include "courses/AllCourseViewController.h"
#include "courses/GuidanceCell.h"
#include "courses/GuidanceViewController.h"
#include "courses/SearchViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "tests/courses/CoursesTestSupport.h"

namespace coursetest {
namespace {

using json = nlohmann::json;

class SearchTest : public CoursesTest {
 protected:
  // From the all-courses tab, as a person opens it.
  SearchViewController* openSearch() {
    // openSearch returns nullptr when no tab has this title.
    if (!ui().switchTab("全部课程")) return nullptr;
    ui().settle();
    // The tab's overlay is up until its categories have come.
    loop().runFor(AllCourseViewController::kLoadDelay);
    settle();
    EXPECT_TRUE(ui().tap("搜索")) << ui().lastError();
    settle();
    // The result is nullptr if the visible screen is not a SearchViewController.
    return dynamic_cast<SearchViewController*>(visible());
  }
  void search(SearchViewController& screen, const std::string& keyword) {
    // The bar is cleared first, so each search carries only its own keyword.
    screen.searchBar->setText("");
    // An empty keyword skips the typing but still presses return, which submits an empty bar.
    if (!keyword.empty()) {
      ASSERT_TRUE(ui().type(screen.searchBar.get(), keyword)) << ui().lastError();
    }
    ASSERT_TRUE(ui().focus(screen.searchBar.get()));
    ASSERT_TRUE(ui().pressReturn()) << ui().lastError();
    settle();
  }
  // ids lists the course ids in the order the list holds them.
  static std::vector<int32_t> ids(const std::vector<std::shared_ptr<Course>>& courses) {
    std::vector<int32_t> out;
    for (const auto& c : courses) out.push_back(c->courseID);
    return out;
  }
  std::vector<int32_t> shown(SearchViewController& screen) {
    // The results are the data of the embedded finished-course list.
    return ids(screen.finishedCourseViewController->dataArray);
  }
  ui::Button* guideButton(SearchViewController& screen, int64_t row, int64_t tag) {
    // The button is looked up by its tag inside the cell at row `row` of section 0; the result is
    // nullptr when that cell is not on screen or the view is not a Button.
    auto* cell = screen.guidanceViewController->mainTableView->cellForRow({0, row});
    return cell ? dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(tag)) : nullptr;
  }
};

TEST_F(SearchTest, AKeywordArrivesAsOneValueAndOnlyItsOwnAnswerShows) {
  openCoursePart();
  auto* screen = openSearch();
  ASSERT_NE(screen, nullptr);
  // Two spaces count as blank: kBlankText shows and nothing is sent.
  search(*screen, "  ");
  EXPECT_EQ(overlayText(), SearchViewController::kBlankText);
  EXPECT_TRUE(server().requestsFor("search").empty()) << "nothing is sent for blanks";

  // The keyword contains &, =, #, +, % and ?, so pasting it raw into the query would split off
  // parameters b and x; a keyword that arrives whole while b and x stay empty shows it was sent as
  // one encoded value.
  const std::string hostile = "a&b=c#d+e%f 公文?x=1";
  search(*screen, hostile);
  auto requests = server().requestsFor("search");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("keyword"), hostile);
  EXPECT_EQ(requests[0].param("user_id"), shelltest::kUserID);
  EXPECT_TRUE(requests[0].param("b").empty() && requests[0].param("x").empty());

  loop().runFor(3);
  search(*screen, "名家讲坛");
  // The results follow the server's order for this keyword.
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1013, 1014, 1015}));

  // Offline the stored answer (another keyword's) is not shown as this one's.
  loop().runFor(3);
  offline();
  // Offline, a different keyword gets the failure text, and the earlier results stay instead of
  // the stored answer.
  search(*screen, "公文");
  EXPECT_EQ(overlayText(), DataManager::kNetworkFailedText);
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1013, 1014, 1015})) << "the results stay";
  wifi();
  loop().runFor(3);
  // A status of 500 makes the search fail on the server, with the same outcome as offline.
  server().setControl("search", {.status = 500});
  search(*screen, "公文");
  EXPECT_EQ(overlayText(), DataManager::kNetworkFailedText);
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1013, 1014, 1015}));
}

TEST_F(SearchTest, AResultOpensTheCoursePageAndTheResultsWaitForTheReturn) {
  openCoursePart();
  auto* screen = openSearch();
  ASSERT_NE(screen, nullptr);
  search(*screen, "公文");
  // Row 1 holds course 1008.
  ASSERT_EQ(shown(*screen), (std::vector<int32_t>{1001, 1008}));
  ASSERT_TRUE(ui().selectRow(screen->finishedCourseViewController->mainTableView.get(), {0, 1}));
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(visible());
  ASSERT_NE(page, nullptr);
  settlePage(*page);
  // A page opened from the search takes the course id as text, opens as a single course with
  // pushType 4, and gets no delegate.
  EXPECT_EQ(page->courseID, "1008");
  EXPECT_TRUE(page->isSingleCourse);
  EXPECT_EQ(page->pushType, 4);
  EXPECT_FALSE(page->delegate);
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_EQ(visible(), screen);
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1001, 1008})) << "kept for the return";
  EXPECT_EQ(screen->searchBar->text(), "公文");

  // The cancel button is found by the bundle's localized string for the key "Cancle", spelled as
  // it stands.
  ASSERT_TRUE(ui().tap(ui::Bundle::main().localizedString("Cancle"))) << ui().lastError();
  ui().settle();
  EXPECT_NE(dynamic_cast<AllCourseViewController*>(visible()), nullptr);
  screen = openSearch();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(shown(*screen).empty()) << "opened again, the search starts empty";
  EXPECT_EQ(screen->searchBar->text(), "");
}

TEST_F(SearchTest, TheGuideListsByTypeYearAndChannel) {
  openCoursePart();
  auto* screen = openSearch();
  ASSERT_NE(screen, nullptr);
  auto& guide = *screen->guidanceViewController;
  // The guide table shows no rows before the channel data arrives.
  EXPECT_EQ(guide.mainTableView->numberOfRowsInSection(0), 0) << "no rows before the channels come";
  ASSERT_TRUE(ui().tap("频道")) << ui().lastError();
  settle();
  EXPECT_TRUE(screen->isGuideShown());
  // The guide item's tint is light gray while the guide is shown and white once it hides.
  EXPECT_EQ(screen->guideItem->tintColor, ui::Color::lightGrayColor());
  // The two channel groups fill four table rows, and row 1 holds the year buttons.
  ASSERT_EQ(guide.dataArray.size(), 2u);
  EXPECT_EQ(guide.mainTableView->numberOfRowsInSection(0), 4);
  // getDateTime(2) is parsed with atoi to get this year, Y. A button with tag t reads Y + 1 − t,
  // so tag 1 reads Y + 1 and tag 3 reads Y − 2.
  const int year = std::atoi(UtilManager::getDateTime(2).c_str());
  for (int tag = 1; tag <= GuidanceViewController::kYears; ++tag) {
    auto* b = guideButton(*screen, 1, tag);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->currentTitle(), std::to_string(year + 1 - tag));
  }

  // The year two before this one: its courses, and the guide goes up.
  ASSERT_TRUE(ui().tap(guideButton(*screen, 1, 3))) << ui().lastError();
  settle();
  // The request asks for the year on the tapped button, Y − 2.
  EXPECT_EQ(server().requestsFor("course!year").back().param("year"), std::to_string(year - 2));
  EXPECT_FALSE(screen->isGuideShown());
  EXPECT_EQ(screen->guideItem->tintColor, ui::Color::whiteColor());

  ASSERT_TRUE(ui().tap("频道"));
  settle();
  // The third button in row 0 asks for type 2 and lists that type's six courses.
  ASSERT_TRUE(ui().tap(guideButton(*screen, 0, 3))) << ui().lastError();
  settle();
  EXPECT_EQ(server().requestsFor("course!type").back().param("type"), "2");
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1003, 1005, 1008, 1016, 1017, 1018}));
  EXPECT_EQ(server().requestsFor("channel").size(), 2u) << "the channel groups came once";

  // A failed request of a type list keeps what was shown.
  ASSERT_TRUE(ui().tap("频道"));
  settle();
  // A type request that fails with 500 shows the failure text and keeps the six courses.
  server().setControl("course!type", {.status = 500});
  ASSERT_TRUE(ui().tap(guideButton(*screen, 0, 1)));
  settle();
  EXPECT_EQ(overlayText(), DataManager::kNetworkFailedText);
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1003, 1005, 1008, 1016, 1017, 1018}));
}

TEST_F(SearchTest, AChannelIsKeptForOfflineAndNeverEmptiedByAFailure) {
  openCoursePart();
  auto* screen = openSearch();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(ui().tap("频道"));
  settle();
  // channelRows reads the stored rows of channel 5 as "course_id@sn", sorted by sn.
  auto channelRows = [&] {
    std::vector<std::string> out;
    for (const json& row : rows({"select course_id, sn from channel where channel_id = '5' order by sn"}))
      out.push_back(base::textOf(row["course_id"]) + "@" + base::textOf(row["sn"]));
    return out;
  };
  // Tapping the channel asks channel!course for channel_id 5, stores the answer and shows its
  // courses.
  ASSERT_TRUE(ui().tap("领导干部")) << ui().lastError();
  settle();
  EXPECT_EQ(channelRows(), (std::vector<std::string>{"1013@1", "1014@2", "1017@3", "1018@4"}));
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1013, 1014, 1017, 1018}));
  EXPECT_EQ(server().requestsFor("channel!course").back().param("channel_id"), "5");

  // The server's order changes: the stored rows follow.
  server().handle("channel!course", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse(
        {{"status", 1},
         {"course", {{{"id", 1018}, {"course_name", "国际组织"}, {"sn", 1}}, {{"id", 1013}, {"course_name", "改革"}, {"sn", 2}}}}});
  });
  ASSERT_TRUE(ui().tap("频道"));
  settle();
  ASSERT_TRUE(ui().tap("领导干部"));
  settle();
  // The stored rows are replaced, not merged, so 1014 and 1017 are gone.
  EXPECT_EQ(channelRows(), (std::vector<std::string>{"1018@1", "1013@2"}));
  EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1018, 1013}));

  // A failure or no network: the stored courses show, the rows stay.
  for (bool noNetwork : {false, true}) {
    SCOPED_TRACE(noNetwork ? "offline" : "500");
    loop().runFor(3);
    if (noNetwork) offline();
    server().setControl("channel!course", {.status = 500});
    ASSERT_TRUE(ui().tap("频道"));
    settle();
    ASSERT_TRUE(ui().tap("领导干部")) << ui().lastError();
    settle();
    EXPECT_EQ(overlayText(), DataManager::kNetworkFailedText);
    EXPECT_EQ(channelRows(), (std::vector<std::string>{"1018@1", "1013@2"}));
    EXPECT_EQ(shown(*screen), (std::vector<int32_t>{1018, 1013}));
  }
}

TEST(GuideRow, AChannelTakesTheHeightOfItsName) {
  // GuidanceCell::rowHeight needs only an app, not the server.
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  // 12 wide characters fill the 216-point width at 18 points each: one line
  // (22 points, under 40: a 43-point slot); 13 take two lines (44); 25
  // three (66).
  const std::string line12 = "一二三四五六七八九十一二";
  struct Case {
    std::vector<std::string> names;
    double height;
  };
  // The first case, an empty list, is the base of 3. A one-line name adds a 43-point slot, and a
  // longer name adds its text height plus 3. The last case is 3 + 43 for the short name plus 66 +
  // 3 = 69 for the three-line name.
  for (const Case& c : std::vector<Case>{{{}, 3},
                                         {{"精品课程"}, 3 + 43},
                                         {{line12 + "三"}, 3 + 44 + 3},
                                         {{line12 + line12 + "三"}, 3 + 66 + 3},
                                         {{"精品课程", line12 + line12 + "三"}, 3 + 43 + 69}}) {
    std::vector<json> channels;
    // Every channel gets id 1, so only channel_name differs between them.
    for (const auto& name : c.names) channels.push_back({{"id", 1}, {"channel_name", name}});
    EXPECT_EQ(GuidanceCell::rowHeight(channels), c.height) << c.names.size();
  }
}

}  // namespace
}  // namespace coursetest
