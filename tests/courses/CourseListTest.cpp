// The course list screen by list type: titles, rows and the course page they
// open, the year strips, the new-courses header, the assignment picker with
// electing, unelecting by a swipe, and the course row.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/model/Course.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "core/util/UtilManager.h"
#include "courses/CourseManager.h"
#include "courses/FinishedCourseCell.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/HeadView.h"
#include "courses/PopListView.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "tests/courses/CoursesTestSupport.h"

namespace coursetest {
namespace {

using json = nlohmann::json;

// Helpers shared by the list tests. openList pushes the storyboard's list screen onto the tab
// stack with its type, subject ID and optional title already set, then settles so the list's load
// has answered. ids and row read back what the list holds and shows.
class CourseListTest : public CoursesTest {
 protected:
  // Pushes the list screen as its openers do and lets its load answer.
  FinishedCourseViewController* openList(int64_t type, const std::string& source = "",
                                         const std::string& title = "") {
    // The stack exists only once the course part is open, so every caller runs openCoursePart
    // first. A null stack returns nullptr, which the callers' ASSERT_NE turns into a stopped test.
    auto* stack = tabStack();
    EXPECT_NE(stack, nullptr);
    if (!stack) return nullptr;
    auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
        ui::Storyboard::named("Main")->instantiate("FinishedCourseViewController"));
    // Type, subject ID and title are all in place before the push. An empty title leaves the
    // screen's own title, which the checks at 564 and 567 compare with the localized list names.
    list->type = type;
    list->subjectID = source;
    if (!title.empty()) list->setTitle(title);
    list->hidesBottomBarWhenPushed = true;
    stack->pushViewController(list, true);
    settle();
    // The stack owns the screen through the shared_ptr. The returned raw pointer is only used
    // while the screen is still pushed, so checks made after back() work on their own copies, as
    // with the title view at 556.
    return list.get();
  }
  // Keeps the list's order, so comparing with an expected vector checks both which courses are
  // listed and in what order.
  static std::vector<int32_t> ids(const std::vector<std::shared_ptr<Course>>& courses) {
    std::vector<int32_t> out;
    for (const auto& c : courses) out.push_back(c->courseID);
    return out;
  }
  // Section 0 only. The result is nullptr when the cell at that row is not a FinishedCourseCell.
  FinishedCourseCell* row(FinishedCourseViewController& list, int64_t index) {
    return dynamic_cast<FinishedCourseCell*>(list.mainTableView->cellForRow({0, index}));
  }
};

TEST_F(CourseListTest, ATitleGivenByTheOpenerScrollsSidewaysUnlessItIsTheListTitle) {
  openCoursePart();
  auto* subject = openList(3, "12", FinishedCourseViewController::kCourseListTitle);
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->title(), "课程列表");
  // Given the list's own title constant, the screen shows it as a plain title and builds no
  // sideways-scrolling title view.
  EXPECT_EQ(subject->top, nullptr);
  ASSERT_TRUE(ui().back());
  ui().settle();

  auto* teacher = openList(11, "307", "周海和他的名家讲坛系列课程（高层讲坛专题）");
  ASSERT_NE(teacher, nullptr);
  // Any other opener title moves into the scrolling view in the navigation bar, which leaves the
  // screen's own title empty.
  EXPECT_EQ(teacher->title(), "");
  ASSERT_NE(teacher->top, nullptr);
  EXPECT_FALSE(teacher->top->isHidden());
  // The view keeps a 200-point frame. The long title's content is wider than that, and this is
  // what makes it scroll.
  EXPECT_EQ(teacher->top->frame(), (ui::Rect{60, 20, 200, 44}));
  EXPECT_GT(teacher->top->contentSize().width, 200) << "a long title scrolls sideways";
  EXPECT_EQ(ids(teacher->dataArray), (std::vector<int32_t>{1013, 1015}));
  EXPECT_NE(ui().describe().find("周海和他的名家讲坛"), std::string::npos);
  // The list is gone after back; its title view, which lives in the
  // navigation bar, must not stay on top of the screen it leaves behind.
  std::shared_ptr<ui::ScrollView> title = teacher->top;
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_TRUE(title->isHidden() || title->superview() == nullptr);
  EXPECT_EQ(ui().describe().find("周海和他的名家讲坛"), std::string::npos);

  // These three lists are pushed on top of each other without going back. That lets 571 compare
  // type 6's table, 104 points down, with type 7's at 64: 40 points lower, under the year strip.
  auto* hot = openList(1);
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->title(), ui::Bundle::main().localizedString("Hot"));
  auto* finished = openList(6);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->title(), ui::Bundle::main().localizedString("FinishedCourse"));
  auto* compulsory = openList(7);
  ASSERT_NE(compulsory, nullptr);
  EXPECT_EQ(compulsory->mainTableView->frame().y(), 64);
  EXPECT_EQ(finished->mainTableView->frame().y(), 104) << "below the year strip";
}

TEST_F(CourseListTest, ARowOpensTheCoursePageAsItsListTypeImplies) {
  openCoursePart();
  struct Case {
    int64_t type;
    int32_t pushType;
    bool elected;
  };
  // Each case maps a list type to the push type its course page receives: 8 gives 2, 9 gives 3, 1
  // gives 4. Electing is only checked where the list carries an enrolment.
  for (const Case& c : std::vector<Case>{{8, 2, true}, {9, 3, true}, {1, 4, false}}) {
    SCOPED_TRACE(c.type);
    auto* list = openList(c.type);
    ASSERT_NE(list, nullptr);
    // Each of these lists has rows: wait for its answer, however slow.
    ASSERT_TRUE(loop().runUntil([&] { return !list->dataArray.empty(); }, 30));
    const auto first = list->dataArray.front();
    ASSERT_TRUE(ui().selectRow(list->mainTableView.get(), {0, 0})) << ui().lastError();
    ui().settle();
    auto* page = dynamic_cast<CourseDetailViewController*>(visible());
    ASSERT_NE(page, nullptr);
    settlePage(*page);
    EXPECT_EQ(page->pushType, c.pushType);
    EXPECT_EQ(page->courseID, std::to_string(first->courseID));
    // A type 1 row carries no enrolment, so the page gets "-1". The other lists pass the row's
    // user_course_id through.
    EXPECT_EQ(page->userCourseID, c.type == 1 ? "-1" : first->user_course_id);
    EXPECT_FALSE(page->isSingleCourse);
    ASSERT_TRUE(page->course) << "built from the catalogue row the list stored";
    EXPECT_EQ(page->course->courseName, first->courseName);
    if (c.type != 1) {
      EXPECT_EQ(hub().isChoose, c.elected);
    }
    // The first back leaves the course page and the second leaves the list, so the next case opens
    // its list from the course part again.
    ASSERT_TRUE(ui().back());
    ui().settle();
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
}

TEST_F(CourseListTest, LeavingTheCoursePageShowsTheEnrolmentsProgressInItsRow) {
  openCoursePart();
  auto* list = openList(8);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ids(list->dataArray), std::vector<int32_t>{1001});
  EXPECT_EQ(row(*list, 0)->progressLabel->text(), "35.0%");
  ASSERT_TRUE(ui().selectRow(list->mainTableView.get(), {0, 0}));
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(visible());
  ASSERT_NE(page, nullptr);
  settlePage(*page);
  // The enrolment's progress changes in the database while the page is up. refreshViewWith rereads
  // the rows, and 0.8 then shows as "80.0%" with the bar visible.
  sql({"update user_course set progress = 0.8 where user_course_id = '5001'"});
  ASSERT_TRUE(ui().back());
  ui().settle();
  list->refreshViewWith(0, 1);
  EXPECT_FLOAT_EQ(list->dataArray.front()->progress, 0.8f);
  EXPECT_EQ(row(*list, 0)->progressLabel->text(), "80.0%");
  EXPECT_FALSE(row(*list, 0)->progressView->isHidden());

  // The bar reads as its label does, to a tenth of a percent.
  sql({"update user_course set progress = 0.006 where user_course_id = '5001'"});
  list->refreshViewWith(0, 1);
  EXPECT_EQ(row(*list, 0)->progressLabel->text(), "0.6%");
  const std::string screen = ui().describe();
  EXPECT_NE(screen.find("progress 0.6%"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"0.6%\""), std::string::npos) << screen;
}

TEST_F(CourseListTest, YearStripsHoldEveryYearBackTo2010) {
  struct Case {
    bool finished;
    int32_t year;
    size_t count;
    std::string first, second, last;
  };
  // Finished strips start with "本年度", whose value is the current year, and then run from the year
  // before down to 2010. For 2026 that is 1 + 16 = 17 entries. Other strips start with "全部" and
  // include the current year: 1 + 17 = 18 for 2026, and 1 + 7 = 8 for 2016. A finished strip in
  // 2010 holds only "本年度", with value "2010".
  for (const Case& c : std::vector<Case>{{true, 2026, 17, "本年度", "2025年", "2010年"},
                                         {false, 2026, 18, "全部", "2026年", "2010年"},
                                         {true, 2010, 1, "本年度", "", "本年度"},
                                         {false, 2016, 8, "全部", "2016年", "2010年"}}) {
    auto [titles, values] = FinishedCourseViewController::yearStrip(c.finished, c.year);
    ASSERT_EQ(titles.size(), c.count) << c.year;
    EXPECT_EQ(values.size(), c.count);
    EXPECT_EQ(titles.front(), c.first);
    if (c.count > 1) {
      EXPECT_EQ(titles[1], c.second);
    }
    EXPECT_EQ(titles.back(), c.last);
    EXPECT_EQ(values.back(), "2010");
    EXPECT_EQ(values.front(), c.finished ? std::to_string(c.year) : "全部");
  }
}

TEST_F(CourseListTest, TheFinishedListFollowsTheYearChosenOnItsStrip) {
  openCoursePart();
  auto* list = openList(6);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->topView, nullptr);
  EXPECT_EQ(list->topView->list.front(), "本年度");
  // The first load shows this year's completions without class courses. selectClickAction(1)
  // reloads for 2025, where only the compulsory 1008 remains.
  EXPECT_EQ(ids(list->dataArray), std::vector<int32_t>{1016}) << "completed this year, class courses left out";
  const std::string shownFirst = list->dataArray.front()->user_course_id;
  list->selectClickAction(1);  // 2025年: 1003 is a class course, 1008 a compulsory one
  EXPECT_EQ(ids(list->dataArray), std::vector<int32_t>{1008});
  EXPECT_EQ(list->dataArray.front()->user_course_id, "5007");
  list->selectClickAction(0);
  // Choosing index 0 again must give back the very enrolment of the first load, not just the same
  // course.
  EXPECT_EQ(list->dataArray.front()->user_course_id, shownFirst) << "the same enrolment as at the first load";
}

TEST_F(CourseListTest, TheLecturesOfTheTopForumAreFilteredByYearOfUpload) {
  openCoursePart();
  auto* list = openList(5, "41");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->title(), "");
  ASSERT_EQ(ids(list->dataArray), (std::vector<int32_t>{1013, 1014, 1015}));
  EXPECT_EQ(list->topView->list[0], "全部");
  EXPECT_EQ(list->topView->list[1], UtilManager::getDateTime(2) + "年");
  // Maps a year to its position in dateArray, the values behind the strip's titles, which is the
  // index selectClickAction takes.
  auto index = [&](const std::string& year) {
    auto it = std::find(list->dateArray.begin(), list->dateArray.end(), year);
    return static_cast<int64_t>(it - list->dateArray.begin());
  };
  list->selectClickAction(index("2024"));
  EXPECT_EQ(ids(list->dataArray), std::vector<int32_t>{1013});
  list->selectClickAction(index("2023"));
  EXPECT_TRUE(list->dataArray.empty());
  // A year with no lectures still becomes the current choice, even though the list is empty.
  EXPECT_EQ(list->currentTime, "2023");
  list->selectClickAction(0);
  EXPECT_EQ(list->dataArray.size(), 3u);
}

TEST_F(CourseListTest, TheNewCoursesHeaderAsksByPeriodOrByYearAndMonth) {
  openCoursePart();
  auto* list = openList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->headView, nullptr);
  auto requests = [&] { return server().requestsFor("channel!newCourse"); };
  // Opening the list sends exactly one request: type 1, date "30", a period in days.
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].param("type"), "1");
  EXPECT_EQ(requests()[0].param("date"), "30");
  const size_t lastMonth = list->dataArray.size();
  EXPECT_GE(lastMonth, 2u) << "the demo server dates some courses a few days back";

  ASSERT_TRUE(ui().tap("一年")) << ui().lastError();
  settle();
  EXPECT_EQ(requests().back().param("date"), "365");
  EXPECT_GT(list->dataArray.size(), lastMonth);
  ASSERT_TRUE(ui().tap("一年"));
  settle();
  // Tapping the period already chosen sends no request, so the count stays at 2.
  EXPECT_EQ(requests().size(), 2u) << "the chosen period again sends nothing";

  ASSERT_TRUE(ui().tap("期间")) << ui().lastError();
  settle();
  EXPECT_EQ(requests().back().param("type"), "2");
  // Year-month mode asks for the current year and month, joined by a dash.
  EXPECT_EQ(requests().back().param("date"), UtilManager::getDateTime(2) + "-" + UtilManager::getDateTime(3));
  // Two years show at a time: the strip is moved on by one first.
  ASSERT_TRUE(ui().scroll(list->headView->yearScroll.get(), {45, 0}));
  ASSERT_TRUE(ui().tap("2024")) << ui().lastError();
  settle();
  // Choosing a year asks for its December first. A month tap then replaces only the month, and
  // that answer is also saved as a JSON file named by its date.
  EXPECT_EQ(requests().back().param("date"), "2024-12");
  ASSERT_TRUE(ui().tap("10")) << ui().lastError();
  settle();
  EXPECT_EQ(requests().back().param("date"), "2024-10");
  EXPECT_EQ(ids(list->dataArray), std::vector<int32_t>{1013});
  EXPECT_TRUE(base::files::exists(base::files::join(FileManager::sharedManager().QoDownloadPath(),
                                                    "json/course_channel_2024-10.json")));
  ASSERT_TRUE(ui().tap("年月"));
  settle();
  EXPECT_EQ(requests().back().param("type"), "1");
  // Switching back to period mode sends the period chosen before, 365, rather than the default 30.
  EXPECT_EQ(requests().back().param("date"), "365") << "back to the period chosen before";
}

TEST(CourseListHeader, PeriodYearAndMonthArithmetic) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  struct Recorder : HeadViewDelegate {
    std::vector<std::string> sent;
    void refreshViewWithPeriod(const std::string& days) override { sent.push_back(days); }
    void refreshViewWithYear(const std::string& y, const std::string& m) override { sent.push_back(y + "-" + m); }
  } recorder;
  // Built for 2026, month 5. Months list from the current one down to "01", and the year strip
  // holds 17 buttons of 45 points: 2026 back to 2010.
  auto head = std::make_shared<HeadView>(ui::Rect{0, 64, 320, 40}, 2026, 5);
  head->delegate = &recorder;
  auto months = [&] {
    std::vector<std::string> out;
    for (const auto& v : head->monthScroll->subviews())
      if (auto* b = dynamic_cast<ui::Button*>(v.get())) out.push_back(b->currentTitle());
    return out;
  };
  // Period buttons are looked up in their scroller: the mode button's tag
  // holds the mode (10 or 11).
  auto button = [&](int64_t tag) {
    // Period buttons sit in periodScroll under tags 10 to 14. Year buttons (100 + index) and month
    // buttons (1000 + index) are searched from the header itself.
    ui::View* holder = tag < 100 ? static_cast<ui::View*>(head->periodScroll.get()) : head.get();
    return dynamic_cast<ui::Button*>(holder->viewWithTag(tag));
  };
  EXPECT_TRUE(recorder.sent.empty()) << "nothing is sent at construction";
  EXPECT_EQ(months(), (std::vector<std::string>{"05", "04", "03", "02", "01"}));
  EXPECT_EQ(head->monthStr, "05");
  EXPECT_EQ(head->yearScroll->contentSize().width, 45 * 17);
  EXPECT_EQ(button(14)->currentTitle(), "一年");
  EXPECT_EQ(button(13)->currentTitle(), "半年");
  EXPECT_EQ(button(10)->currentTitle(), "30天");

  head->periodButtonClick(*button(11));
  head->periodButtonClick(*button(11));
  EXPECT_EQ(recorder.sent, std::vector<std::string>{"60"}) << "the chosen period again sends nothing";
  // selectType flips the mode. The first call sends the current year and month, "2026-05". The
  // second returns to the remembered period, "60".
  head->selectType();
  EXPECT_EQ(recorder.sent.back(), "2026-05");
  // Tag 101 is index 1, 2025, a past year. It gets twelve months, "12" down to "01", and its
  // December is sent.
  head->yearButtonClick(*button(101));  // 2025
  EXPECT_EQ(recorder.sent.back(), "2025-12");
  EXPECT_EQ(months().size(), 12u);
  EXPECT_EQ(months().front(), "12");
  EXPECT_EQ(months().back(), "01");
  head->yearButtonClick(*button(101));
  EXPECT_EQ(recorder.sent.back(), "2025-12") << "the chosen year again is sent again";
  head->selectType();
  EXPECT_EQ(recorder.sent.back(), "60");

  // Scrolling the year strip: two years show; the one tapped two or more
  // to the right of the first visible comes second; one left of it first.
  struct Scroll {
    double offset;
    int64_t index;
    double expected;
  };
  app.loop().runFor(1);
  // Years are 45 points wide and two show at once. From offset 0, tapping index 2 moves to 45, so
  // it becomes the second visible year, and index 5 moves to 180 (4 × 45). From 180, index 3, left
  // of the window, moves to 135 and becomes first, while index 4, already first, stays.
  for (const Scroll& s : std::vector<Scroll>{{0, 1, 0}, {0, 2, 45}, {0, 5, 180}, {180, 3, 135}, {180, 4, 180}}) {
    head->yearScroll->setContentOffset({s.offset, 0});
    head->yearButtonClick(*button(100 + s.index));
    app.loop().runFor(1);
    EXPECT_EQ(head->yearScroll->contentOffset().x, s.expected) << s.offset << " " << s.index;
  }
  // Months: three show, each 42 points wide.
  head->yearButtonClick(*button(101));
  app.loop().runFor(1);
  // Months are 42 points wide and three show. Index 3 from 0 moves to 42, and index 11 moves to
  // 378 (9 × 42): each ends up last in the window. From 210, index 4 moves to 168 and becomes
  // first. Month buttons are indexed from December, so the sent month is 12 − index.
  for (const Scroll& s : std::vector<Scroll>{{0, 2, 0}, {0, 3, 42}, {0, 11, 378}, {210, 4, 168}}) {
    head->monthScroll->setContentOffset({s.offset, 0});
    head->monthButtonClick(*button(1000 + s.index));
    app.loop().runFor(1);
    EXPECT_EQ(head->monthScroll->contentOffset().x, s.expected) << s.offset << " " << s.index;
    EXPECT_EQ(recorder.sent.back(), "2025-" + base::strings::format("%02d", static_cast<int>(12 - s.index)));
  }
}

TEST(CourseListRow, ProgressBadgeAndLogo) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  struct Case {
    double progress;
    int32_t seconds, period;
    double shown;
  };
  // The shown value is progress plus whole minutes watched over period, capped at 1. For 0.2 with
  // 60 s of 10 minutes, that is 0.2 + 1/10 = 0.3, while 59 s adds nothing. For 0.5 with 1800 s of
  // 60 minutes, 30/60 lifts it to 1.0. A period of 0 leaves progress as it is, 1.5 is cut to 1,
  // and NaN shows 0.
  for (const Case& c : std::vector<Case>{{0.5, 1800, 60, 1.0},
                                         {0.2, 59, 10, 0.2},
                                         {0.2, 60, 10, 0.3},
                                         {0, 0, 0, 0},
                                         {0, 60, 0, 0},
                                         {0.4, 600, 0, 0.4},
                                         {1.5, 0, 30, 1.0},
                                         {std::nan(""), 0, 30, 0}})
    EXPECT_DOUBLE_EQ(FinishedCourseCell::progressValue(c.progress, c.seconds, c.period), c.shown)
        << c.progress << " " << c.seconds << " " << c.period;

  const double day = 86400;
  auto daysAgo = [&](int days) { return base::dates::format(base::dates::now() - days * day, "yyyy-MM-dd"); };
  // Exactly 30 days back still counts as new and 31 does not. Only the first ten characters, the
  // date, are read, and an unparsable or impossible date is never new.
  EXPECT_TRUE(FinishedCourseCell::isNewCourse(daysAgo(30)));
  EXPECT_FALSE(FinishedCourseCell::isNewCourse(daysAgo(31)));
  EXPECT_TRUE(FinishedCourseCell::isNewCourse(daysAgo(2) + " 10:20:00")) << "the first ten characters";
  for (const char* bad : {"", "2026/01/01", "近期", "2026-13-01"}) EXPECT_FALSE(FinishedCourseCell::isNewCourse(bad));

  app.ctx().settings().set(base::Settings::kBaseUrl, "http://host/tm");
  FinishedCourseCell cell;
  auto course = std::make_shared<Course>();
  course->courseName = "依法行政";
  course->lecturer = "刘芳";
  course->period = 45;
  course->elective = 1280;
  course->logo = "/upload/a.png";
  course->createTime = daysAgo(3);
  course->coursewareType = 2;
  cell.setCourse(course, 0);
  // The logo path is appended to the configured base URL.
  EXPECT_EQ(cell.courseImageView->imageURL(), "http://host/tm/upload/a.png");
  EXPECT_EQ(cell.courseImageView->placeholderImage()->name, "bg_course_image");
  EXPECT_FALSE(cell.signImageView->isHidden());
  EXPECT_TRUE(cell.progressView->isHidden()) << "a PDF course shows no progress";
  EXPECT_EQ(cell.periodLabel->text(), "课时：45分钟");
  EXPECT_EQ(cell.electiveLabel->text(), "选课：1280人次");
  // In "选课：1280人次", index 3 is the first digit and takes the theme colour. Index 7, "人", keeps the
  // default.
  EXPECT_EQ(cell.electiveLabel->attributedText()->attributesAt(3).foregroundColor, courses::kThemeColor);
  EXPECT_EQ(cell.electiveLabel->attributedText()->attributesAt(7).foregroundColor, std::nullopt);
  EXPECT_EQ(cell.lecturerLabel->text(), "主讲人：刘芳");
}

TEST(CourseListRow, RowHeightsFollowTheNameTheIntroductionAndTheList) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  Course c;
  c.courseName = "短名";  // one line of 17 points: 20
  c.coursewareType = 1;
  // A one-line name gives 20 and the middle part is 105. The tail is 28, or 43 on list 8, which
  // shows progress, except for a PDF course.
  EXPECT_EQ(FinishedCourseViewController::rowHeight(c, 1), 20 + 105 + 28);
  EXPECT_EQ(FinishedCourseViewController::rowHeight(c, 8), 20 + 105 + 43);
  c.coursewareType = 2;
  EXPECT_EQ(FinishedCourseViewController::rowHeight(c, 8), 20 + 105 + 28) << "a PDF course shows no progress";
  // Eleven wide characters per line at 165 points and 15 points a character.
  c.lecturerIntroduction = "一二三四五六七八九十一";  // one line of 18: 84, under 100
  EXPECT_EQ(FinishedCourseViewController::rowHeight(c, 1), 20 + 105 + 28);
  c.lecturerIntroduction = "一二三四五六七八九十一一二三四五六七八九十一一二三四五六七八九十一";  // 3 lines: 54 + 66
  // Eleven characters fit on each line. One line gives 84, below 100, so the middle stays 105.
  // Thirty-three characters take three lines, 54 + 66 = 120, which replaces it.
  EXPECT_EQ(FinishedCourseViewController::rowHeight(c, 1), 20 + 120 + 28);
}

}  // namespace
}  // namespace coursetest
