// The catalogue screens: the teacher directory by group, the all-courses
// tab with its category panel and subject list, the micro-course subjects,
// and the home page's ways into them.
#include <nlohmann/json.hpp>

#include "core/model/CourseCategory.h"
#include "courses/AllCourseViewController.h"
#include "courses/CategoryView.h"
#include "courses/CourseListCell.h"
#include "courses/CourseListViewController.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/RecommendViewController.h"
#include "courses/SubjectViewController.h"
#include "courses/TeacherViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/courses/CoursesTestSupport.h"

namespace coursetest {
namespace {

using json = nlohmann::json;

// One text per item, in the items' order, so whole lists can be compared with a single EXPECT_EQ.
std::vector<std::string> names(const std::vector<json>& items, const char* key) {
  std::vector<std::string> out;
  for (const json& item : items) out.push_back(base::textOf(base::objectWithKey(item, key)));
  return out;
}

class CatalogueTest : public CoursesTest {
 protected:
  // The screen comes from the Main storyboard, is pushed onto the current tab's stack and is
  // settled so its load can finish; the cast gives null if the storyboard builds another type.
  TeacherViewController* openTeachers() {
    auto teachers = ui::Storyboard::named("Main")->instantiate("TeacherViewController");
    teachers->hidesBottomBarWhenPushed = true;
    tabStack()->pushViewController(teachers, true);
    settle();
    return dynamic_cast<TeacherViewController*>(teachers.get());
  }
  // The all-courses tab, its categories loaded and the first one's subjects shown.
  AllCourseViewController* openAllCourses() {
    // It returns null when the tab cannot be found or is the wrong type; it waits out kLoadDelay
    // for the categories and then kSubjectDelay for the first category's subjects, settling after
    // each.
    if (!ui().switchTab("全部课程")) return nullptr;
    ui().settle();
    auto* tab = dynamic_cast<AllCourseViewController*>(visible());
    if (!tab) return nullptr;
    loop().runFor(AllCourseViewController::kLoadDelay);
    settle();
    loop().runFor(AllCourseViewController::kSubjectDelay);
    settle();
    return tab;
  }
  std::vector<std::string> subjects(AllCourseViewController& tab) {
    return names(tab.courseListViewController->dataList, "name");
  }
};

// All three teacher groups come from one request: switching groups by code or by tap filters
// locally.
TEST_F(CatalogueTest, TeachersAreShownByGroupFromOneAnswer) {
  openCoursePart();
  auto* teachers = openTeachers();
  ASSERT_NE(teachers, nullptr);
  EXPECT_EQ(teachers->topView->list, (std::vector<std::string>{"院内", "院外", "国外"}));
  EXPECT_EQ(names(teachers->dataArray, "teacher_name"), (std::vector<std::string>{"王建国", "赵强", "周海"}));
  EXPECT_EQ(teachers->mainCollectionView->numberOfItemsInSection(0), 3);
  // The second group is chosen in code, and the third by tapping its title, so both paths are
  // covered.
  teachers->selectClickAction(1);
  EXPECT_EQ(names(teachers->dataArray, "teacher_name"), (std::vector<std::string>{"刘芳", "陈明", "孙立", "李华"}));
  ASSERT_TRUE(ui().tap("国外")) << ui().lastError();
  settle();
  EXPECT_EQ(names(teachers->dataArray, "teacher_name"),
            (std::vector<std::string>{"Anna Berg", "Jean Dupont", "Maria Rossi"}));
  EXPECT_EQ(server().requestsFor("teacher").size(), 1u) << "switching tabs asks nothing";

  auto* cell = teachers->mainCollectionView->cellForItem({0, 0});
  ASSERT_NE(cell, nullptr);
  // The duty label is found by its tag inside the first cell; its expected text carries three
  // trailing line breaks.
  auto* duty = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(TeacherViewController::kDutyTag));
  ASSERT_NE(duty, nullptr);
  EXPECT_EQ(duty->text(), "专家\n\n\n");
  // Picking the second teacher of the third group opens that teacher's course list, type 11,
  // titled with the teacher's name.
  ASSERT_TRUE(ui().selectItem(teachers->mainCollectionView.get(), {0, 1})) << ui().lastError();
  settle();
  auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->type, 11);
  EXPECT_EQ(list->subjectID, "309");
  EXPECT_EQ(list->topLabel->text(), "Jean Dupont");
  std::vector<int32_t> shown;
  for (const auto& c : list->dataArray) shown.push_back(c->courseID);
  EXPECT_EQ(shown, std::vector<int32_t>{1017});
}

// A teacher whose type matches none of the three groups appears in no group, and once offline the
// stored answer is shown again.
TEST_F(CatalogueTest, ATeacherOfNoGroupIsNowhereAndOfflineTheStoredListShows) {
  openCoursePart();
  server().handle("teacher", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"teacher",
                                       {{{"id", 1}, {"teacher_name", "甲"}, {"teacher_type", "院内"}},
                                        {{"id", 2}, {"teacher_name", "乙"}, {"teacher_type", "外聘"}}}}});
  });
  auto* teachers = openTeachers();
  ASSERT_NE(teachers, nullptr);
  size_t shown = 0;
  // Groups are numbered 1 to 3; summing their sizes counts each teacher shown anywhere.
  for (int64_t group = 1; group <= 3; ++group) {
    teachers->showGroup(group);
    shown += teachers->dataArray.size();
  }
  EXPECT_EQ(shown, 1u);
  ASSERT_TRUE(ui().back());
  ui().settle();
  offline();
  teachers = openTeachers();
  ASSERT_NE(teachers, nullptr);
  EXPECT_EQ(names(teachers->dataArray, "teacher_name"), std::vector<std::string>{"甲"});
}

TEST(CategoryPanel, GeometryOfTheWorkedNumbers) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  struct Recorder : CategoryViewDelegate {
    std::vector<std::string> told;
    void currentCategory(const std::shared_ptr<CourseCategory>& c, const std::string& year, int32_t type) override {
      told.push_back(c->name + "|" + year + "|" + std::to_string(type));
    }
    void currentYear(const std::string& year, int32_t type) override {
      told.push_back(year + "|" + std::to_string(type));
    }
  } recorder;
  std::vector<std::shared_ptr<CourseCategory>> categories;
  for (const char* name : {"公文写作", "法治建设", "高层讲坛", "数字政务", "应急管理", "理论学习", "国际视野与全球治理"}) {
    auto c = std::make_shared<CourseCategory>();
    c->ID = static_cast<int32_t>(categories.size()) + 1;
    c->name = name;
    categories.push_back(c);
  }
  // With no categories the panel reports zero height and adds no subviews.
  CategoryView empty({0, 64, 320, 0}, 2016);
  EXPECT_EQ(empty.initItem({}), 0);
  EXPECT_TRUE(empty.subviews().empty());

  auto panel = std::make_shared<CategoryView>(ui::Rect{0, 64, 320, 0}, 2016);
  panel->delegate = &recorder;
  // Seven categories at three per row make three rows, and the panel reports a height of 180 for
  // them.
  EXPECT_EQ(panel->initItem(categories), 180) << "three rows (3, 3, 1)";
  panel->setFrame({0, 64, 320, 180});
  EXPECT_EQ(panel->scrollView->frame(), (ui::Rect{10, 138, 300, 30}));
  // Building the panel reports the first category, all years and type 0 to the delegate at once.
  EXPECT_EQ(recorder.told, std::vector<std::string>{"公文写作|所有年份|0"}) << "the first category is chosen";
  // Category buttons are tagged from 10, so the seventh is tag 16 and "高层讲坛", the third, is tag
  // 12.
  auto* seventh = dynamic_cast<ui::Button*>(panel->viewWithTag(16));
  ASSERT_NE(seventh, nullptr);
  // The name is cut to its first six characters, and the category object itself keeps the cut
  // name.
  EXPECT_EQ(seventh->currentTitle(), "国际视野与全");
  EXPECT_EQ(seventh->frame(), (ui::Rect{10, 90, 93, 30}));
  EXPECT_EQ(categories[6]->name, "国际视野与全") << "the cut name is the one reported";

  // 2016: "所有年份" and 2016年 to 2010年, four visible at a time.
  std::vector<std::string> years;
  // The year buttons run from the given year down to 2010, after "所有年份"; four are visible at once,
  // so each is 300 / 4 = 75 points wide.
  for (const auto& v : panel->backView->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v.get())) years.push_back(b->currentTitle());
  EXPECT_EQ(years, (std::vector<std::string>{"所有年份", "2016年", "2015年", "2014年", "2013年", "2012年", "2011年",
                                             "2010年"}));
  EXPECT_EQ(panel->widthA, 75);
  // Year buttons are tagged from 1000, so tag 1005 is the sixth, "2012年".
  auto* sixth = dynamic_cast<ui::Button*>(panel->backView->viewWithTag(1005));
  panel->stampButtonClick(*sixth);
  app.loop().runFor(1);
  // The tapped button at x 375 becomes the last of four visible, so the strip scrolls to 375 + 75
  // − 300 = 150, and the underline sits one point inside it at 376.
  EXPECT_EQ(panel->scrollView->contentOffset().x, 150) << "2 x the button width";
  EXPECT_EQ(panel->lineView->frame().x(), 5 * 75 + 1);
  EXPECT_EQ(recorder.told.back(), "2012年|0");
  // Tag 1001 at x 75 lies left of the first visible button at 150, so the strip scrolls to put it
  // first, at offset 75.
  panel->stampButtonClick(*dynamic_cast<ui::Button*>(panel->backView->viewWithTag(1001)));
  app.loop().runFor(1);
  EXPECT_EQ(panel->scrollView->contentOffset().x, 75) << "left of the first visible: it becomes the first";

  // A category keeps the year and type; "高层讲坛" hides the year strip.
  panel->sc->setSelectedSegmentIndex(1);
  panel->segmentSelect();
  panel->buttonClick(*dynamic_cast<ui::Button*>(panel->viewWithTag(12)));
  EXPECT_EQ(recorder.told.back(), "高层讲坛|2016年|1");
  EXPECT_TRUE(panel->scrollView->isHidden());
  EXPECT_EQ(panel->label->text(), "高层讲坛-2016年");
  panel->buttonClick(*dynamic_cast<ui::Button*>(panel->viewWithTag(10)));
  EXPECT_FALSE(panel->scrollView->isHidden());
}

// "所有年份" keeps every subject; a year keeps those created in it, so one without create_time is only
// kept under all years; type 1 keeps only subjects of type 2.
TEST(SubjectFilter, ByYearOfCreationAndType) {
  const std::vector<json> subjects = {{{"name", "a"}, {"create_time", "2015-03-01"}, {"type", 2}},
                                      {{"name", "b"}, {"create_time", "2015-07-01"}, {"type", 1}},
                                      {{"name", "c"}, {"create_time", "2016-01-01"}, {"type", 2}},
                                      {{"name", "d"}, {"type", 2}}};
  struct Case {
    std::string year;
    int32_t type;
    std::vector<std::string> kept;
  };
  for (const Case& c : std::vector<Case>{{"所有年份", 0, {"a", "b", "c", "d"}},
                                         {"所有年份", 1, {"a", "c", "d"}},
                                         {"2015年", 0, {"a", "b"}},
                                         {"2015年", 1, {"a"}},
                                         {"2014年", 0, {}}})
    EXPECT_EQ(names(AllCourseViewController::filterSubjects(subjects, c.year, c.type), "name"), c.kept)
        << c.year << " " << c.type;
}

TEST_F(CatalogueTest, TheAllCoursesTabShowsTheChosenCategorysSubjects) {
  openCoursePart();
  auto* tab = openAllCourses();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(spinnerUp());
  ASSERT_NE(tab->categoryView, nullptr);
  EXPECT_EQ(tab->categoryViewHeight, 180);
  // The list starts below the status area plus the 180-point panel, at 64 + 180 = 244, with a
  // height of 568 − 64 − 49.
  EXPECT_EQ(tab->courseListViewController->view()->frame(), (ui::Rect{0, 244, 320, 568 - 64 - 49}));
  EXPECT_EQ(subjects(*tab), (std::vector<std::string>{"公文写作", "公文写作微课"}));
  // The first category's subjects are asked for with its id as category_id.
  EXPECT_EQ(server().requestsFor("subject").back().param("category_id"), "11");
  auto* row = dynamic_cast<CourseListCell*>(tab->courseListViewController->tableView->cellForRow({0, 1}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->durationLabel->text(), "课程时长：共 0.2 小时");
  EXPECT_EQ(row->countLabel->text(), "课程数量：共 1 门");

  // Years and types filter the kept answer without a request.
  // (The type switch lies over the fourth year showing: the strip is moved
  // on by one first.)
  const size_t asked = server().requestsFor("subject").size();
  auto* strip = tab->categoryView->scrollView.get();
  // The strip is scrolled on by one button width so "2024年" is not under the type switch, and
  // scrolled back before "所有年份" is tapped.
  ASSERT_TRUE(ui().scroll(strip, {tab->categoryView->widthA, 0}));
  ASSERT_TRUE(ui().tap("2024年")) << ui().lastError();
  EXPECT_EQ(subjects(*tab), std::vector<std::string>{"公文写作微课"});
  ASSERT_TRUE(ui().scroll(strip, {-tab->categoryView->widthA, 0}));
  ASSERT_TRUE(ui().tap("所有年份")) << ui().lastError();
  ASSERT_TRUE(ui().selectSegment(tab->categoryView->sc.get(), 1));
  EXPECT_EQ(subjects(*tab), std::vector<std::string>{"公文写作微课"});
  EXPECT_EQ(server().requestsFor("subject").size(), asked);

  // Another category keeps the type; its subjects come 0.1 s later.
  ASSERT_TRUE(ui().tap("法治建设"));
  loop().runFor(AllCourseViewController::kSubjectDelay);
  settle();
  EXPECT_EQ(subjects(*tab), std::vector<std::string>{"法治微讲堂"});
  ASSERT_TRUE(ui().selectSegment(tab->categoryView->sc.get(), 0));
  EXPECT_EQ(subjects(*tab).size(), 3u);

  // A subject opens its courses; coming back keeps the panel as it was.
  ASSERT_TRUE(ui().tap("行政执法规范")) << ui().lastError();
  settle();
  auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->type, 3);
  EXPECT_EQ(list->subjectID, "121");
  EXPECT_EQ(list->title(), "课程列表");
  // Coming back from a pushed list must neither fetch the categories again nor reset the chosen
  // category.
  const size_t categoriesAsked = server().requestsFor("category").size();
  ASSERT_TRUE(ui().back());
  ui().settle();
  loop().runFor(AllCourseViewController::kLoadDelay);
  settle();
  EXPECT_EQ(server().requestsFor("category").size(), categoriesAsked);
  EXPECT_EQ(tab->categoryView->categoryName, "法治建设");

  // The top forum hides its year strip and opens its subjects by year.
  ASSERT_TRUE(ui().tap("高层讲坛"));
  loop().runFor(AllCourseViewController::kSubjectDelay);
  settle();
  EXPECT_TRUE(tab->categoryView->scrollView->isHidden());
  ASSERT_TRUE(ui().tap("名家讲坛"));
  settle();
  list = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->type, 5);
  ASSERT_TRUE(ui().back());
  ui().settle();

  // Any other return to the tab builds the panel anew, on its first category.
  ASSERT_TRUE(ui().switchTab(0));
  ui().settle();
  tab = openAllCourses();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(server().requestsFor("category").size(), categoriesAsked + 1);
  EXPECT_EQ(tab->categoryView->categoryName, "公文写作");
  EXPECT_EQ(tab->categoryView->yearStr, "所有年份");
  EXPECT_EQ(tab->categoryView->sc->selectedSegmentIndex(), 0);
}

TEST_F(CatalogueTest, ThePanelFoldsAndUnfoldsWithTheSubjectList) {
  openCoursePart();
  auto* tab = openAllCourses();
  ASSERT_NE(tab, nullptr);
  const double height = tab->categoryViewHeight;
  // Folding leaves 45 points of the panel showing below y 64, so its top moves to 109 − height and
  // the list starts at 109 and is 45 points shorter.
  tab->scrollDown(false);
  loop().runFor(AllCourseViewController::kFoldDuration);
  EXPECT_EQ(tab->categoryView->frame().y(), 109 - height);
  EXPECT_EQ(tab->courseListViewController->view()->frame(), (ui::Rect{0, 109, 320, 568 - 64 - 49 - 45}));
  EXPECT_FALSE(tab->categoryView->label->isHidden());
  EXPECT_EQ(tab->categoryView->label->text(), "公文写作-所有年份");
  EXPECT_EQ(tab->categoryView->sc->alpha(), 0);

  // The folded label's text is tapped to unfold; this happens without animation, so no waiting is
  // needed.
  ASSERT_TRUE(ui().tap("公文写作-所有年份")) << ui().lastError();
  EXPECT_EQ(tab->categoryView->frame().y(), 64) << "unfolded at once";
  EXPECT_TRUE(tab->categoryView->label->isHidden());

  // Scrolled up it folds; pulled down past its top it unfolds.
  auto& list = *tab->courseListViewController;
  // Any upward scroll of the list folds the panel; pulling down only unfolds it past 30 points,
  // which is why −30 leaves it folded and −31 unfolds it.
  list.tableView->setContentOffset({0, 10});
  loop().runFor(AllCourseViewController::kFoldDuration);
  EXPECT_EQ(tab->categoryView->frame().y(), 109 - height);
  list.tableView->setContentOffset({0, -30});
  loop().runFor(AllCourseViewController::kFoldDuration);
  EXPECT_EQ(tab->categoryView->frame().y(), 109 - height) << "30 points are not enough";
  list.tableView->setContentOffset({0, -31});
  loop().runFor(AllCourseViewController::kFoldDuration);
  EXPECT_EQ(tab->categoryView->frame().y(), 64);
}

TEST_F(CatalogueTest, TheHomePageOpensTheListsTheTeachersAndTheMicroCourses) {
  openCoursePart();
  auto* home = dynamic_cast<RecommendViewController*>(visible());
  ASSERT_NE(home, nullptr);
  // The home page's micro-course list must have loaded before its buttons are used.
  ASSERT_TRUE(waitFor([&] { return !home->smallArray.empty(); }));
  struct Case {
    int64_t section;
    int64_t type;
  };
  // Sections 1 and 2 open course lists of types 0 and 1, each pushed with the bottom bar hidden.
  for (const Case& c : std::vector<Case>{{1, 0}, {2, 1}}) {
    home->buttonClickWith(c.section);
    settle();
    auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
    ASSERT_NE(list, nullptr) << c.section;
    EXPECT_EQ(list->type, c.type);
    EXPECT_TRUE(list->hidesBottomBarWhenPushed);
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
  home->buttonClickWith(3);  // a category group
  settle();
  EXPECT_NE(dynamic_cast<TeacherViewController*>(visible()), nullptr);
  ASSERT_TRUE(ui().back());
  ui().settle();

  // The banner opens a subject list of type 3, titled with the subject's name.
  home->recommendSelectedWith(1);  // a banner of a subject list
  settle();
  auto* subject = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->type, 3);
  EXPECT_EQ(subject->subjectID, "21");
  EXPECT_EQ(subject->topLabel->text(), "数字政务");
  ASSERT_TRUE(ui().back());
  ui().settle();

  // The micro-course entry lists five subjects; picking one opens its course list with the
  // subject's id.
  home->microClick();
  settle();
  auto* micro = dynamic_cast<SubjectViewController*>(visible());
  ASSERT_NE(micro, nullptr);
  EXPECT_EQ(micro->title(), SubjectViewController::kTitle);
  EXPECT_EQ(names(micro->dataArray, "name"),
            (std::vector<std::string>{"公文写作微课", "法治微讲堂", "数据治理微课", "党史故事微课", "院士谈创新"}));
  ASSERT_TRUE(ui().tap("院士谈创新")) << ui().lastError();
  settle();
  auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->subjectID, "411");
  ASSERT_EQ(list->dataArray.size(), 1u);
  EXPECT_EQ(list->dataArray[0]->courseID, 1016);
}

}  // namespace
}  // namespace coursetest
