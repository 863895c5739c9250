// The course page: opening from each kind of opener, the header with its
// tabs, the information page, the layout by courseware type, the lesson
// rows from the manifest, leaving with the study-record upload, the exam.
#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "courses/CourseInfoView.h"
#include "courses/HeaderViewController.h"
#include "ServerCipher.h"
#include "platform/base/Files.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/courses/CoursesTestSupport.h"

namespace coursetest {
namespace {

using json = nlohmann::json;

// The footer button's title is the page's only sign of whether the course counts as elected.
std::string footer(CourseDetailViewController& page) { return page.footButton->currentTitle(); }
std::string text(const char* key) { return ui::Bundle::main().localizedString(key); }

class CoursePageTest : public CoursesTest {};

TEST_F(CoursePageTest, EachOpenerGivesTheElectedStateItImplies) {
  // Courses and enrolments are stored first, so openers that have no id can find the local
  // enrolment.
  openCoursePart();
  for (const char* id : {"1001", "1002", "1003"}) storeCourse(id);
  enrol("1002", "5002", 1);  // an elective enrolment
  enrol("1001", "5001", 0);  // a compulsory one only
  struct Case {
    int32_t pushType;
    std::string course;
    std::string userCourseID;
    bool elected;
    std::string enrolment;
  };
  // Each case gives the opener's push type, the course, the enrolment id passed in, whether the
  // course should count as elected, and the enrolment id the page should end up with.
  const std::vector<Case> cases = {
      {1, "1001", "5001", false, "5001"}, {2, "1001", "5001", true, "5001"}, {3, "1003", "", true, "-1"},
      {5, "1001", "5004", true, "5004"},  {6, "1001", "5001", true, "5001"},
      // From the home page or search: elected only by a local elective enrolment,
      // whose id the page takes although the opener gave none.
      {4, "1002", "", true, "5002"},      {4, "1001", "", false, "-1"},
  };
  for (const Case& c : cases) {
    auto* page = openPage(c.course, c.pushType, false, c.userCourseID);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(hub().isChoose, c.elected) << c.pushType << " " << c.course;
    EXPECT_EQ(footer(*page), text(c.elected ? "QuitCourse" : "JoinCourse")) << c.pushType;
    EXPECT_EQ(page->userCourseID, c.enrolment) << c.pushType;
    EXPECT_EQ(page->course->user_course_id, c.enrolment);
    // The page's course must be the same object the hub holds as current.
    EXPECT_EQ(hub().currentCourse, page->course);
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
  }
  // Without this check the footer tests above could pass with the same title in both states.
  EXPECT_NE(text("QuitCourse"), text("JoinCourse"));
}

TEST_F(CoursePageTest, ASingleCourseIsFetchedAndStoredBeforeThePageIsBuilt) {
  openCoursePart();
  // Push type 4 fetches the course from the server before building the page.
  auto* page = openPage("1001", 4);
  ASSERT_NE(page, nullptr);
  auto fetched = server().requestsFor("course");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].param("course_id"), "1001");
  ASSERT_TRUE(page->course);
  EXPECT_EQ(page->course->courseName, "公文写作与处理");
  EXPECT_EQ(rows({"select id from course where id = 1001"}).size(), 1u);
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the loading spinner is gone";
  EXPECT_EQ(page->title(), text("CourseDetail"));
}

TEST_F(CoursePageTest, AFailedCourseRecordLeavesEveryStoredCourseAsItWas) {
  openCoursePart();
  storeCourse("1002");
  // This first open leaves course 1001's answer stored, so a later failed fetch for 1002 could
  // fall back to the wrong course.
  ASSERT_NE(openPage("1001", 4), nullptr);  // the stored answer is now course 1001's
  auto names = [&] {
    std::vector<std::string> out;
    for (const json& row : rows({"select id, course_name from course where id in (1001, 1002) order by id"}))
      out.push_back(row["id"].dump() + " " + row["course_name"].get<std::string>());
    return out;
  };
  const std::vector<std::string> newer = {"1001 甲新", "1002 乙新"};
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"an error page", [&] { server().setControl("course", {.status = 500}); }},
      {"status 0",
       [&] {
         server().handle("course", [](const sample::RecordedRequest&) {
           return sample::jsonResponse(R"({"status":0})");
         });
       }},
      {"offline", [&] { offline(); }},
  };
  // Each case returns to the home page, changes both rows, then opens 1002 against a failing
  // fetch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ui().back());
    ui().settle();
    waitForNetwork();  // the home page's enrolments, asked again as it appears
    ui().settle();
    // Both rows have changed since (a list brought newer records).
    sql({"update course set course_name = '甲新' where id = 1001"});
    sql({"update course set course_name = '乙新' where id = 1002"});
    ASSERT_EQ(names(), newer);
    c.arrange();
    auto* page = openPage("1002", 4);
    ASSERT_NE(page, nullptr);
    // Neither row may be overwritten by the older stored answer.
    EXPECT_EQ(names(), newer);
    ASSERT_TRUE(page->course);
    EXPECT_EQ(page->course->courseName, "乙新") << "the page shows this course's own row";
    server().clearControls();
  }
}

TEST_F(CoursePageTest, WithoutALocalRowThePageShowsNoCourseAndNoSpinner) {
  openCoursePart();
  offline();
  auto* page = openPage("1005", 4);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->course, nullptr);
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);
  // With no row and no network, no course file is asked for either.
  EXPECT_EQ(contentRequests("1005"), 0u);
  EXPECT_TRUE(page->scormArray.empty());
  ASSERT_TRUE(ui().back());
  ui().settle();
}

TEST_F(CoursePageTest, TheHeaderShowsTheCourseAndFollowsTheTabs) {
  openCoursePart();
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  HeaderViewController& header = *page->headerViewController;
  // The header fills from the sample server's record of course 1001.
  EXPECT_EQ(header.courseName->text(), "公文写作与处理");
  EXPECT_EQ(header.peopleNumber->text(), "128人选课");
  EXPECT_EQ(header.commentCount->text(), "(27)");
  // Score 4: four full stars and an empty one.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(header.stars[i]->image()->name, i < 4 ? "large_star_full" : "large_star_empty") << i;
  // The page opens on the chapter list, its tab marked.
  EXPECT_EQ(page->scrollView->contentOffset().x, page->pageWidth());
  // Tag 101 is the chapter tab and 102 the evaluation tab; the selected tab takes the theme color
  // and the other turns gray.
  auto* contents = header.view()->viewWithTagAs<ui::Button>(101);
  EXPECT_EQ(contents->currentTitleColor(), courses::kThemeColor);

  ASSERT_TRUE(ui().tap(text("Evaluate"))) << ui().lastError();
  EXPECT_EQ(header.view()->viewWithTagAs<ui::Button>(102)->currentTitleColor(), courses::kThemeColor);
  EXPECT_EQ(contents->currentTitleColor(), ui::Color::grayColor());
  // The marker moves by animation, so its frame is read only after kMarkerDuration has run.
  loop().runFor(HeaderViewController::kMarkerDuration);
  ui().settle();
  // The marker sits at 161 under the third tab and at 81 under the second, 80 points apart.
  EXPECT_EQ(header.lineView->frame().x(), 161);
  EXPECT_EQ(page->scrollView->contentOffset().x, 2 * page->pageWidth());

  // Swiping the pages moves the marker along.
  ASSERT_TRUE(ui().scroll(page->scrollView.get(), {-0.8 * page->pageWidth(), 0}));
  ui().settle();
  EXPECT_EQ(page->scrollView->contentOffset().x, page->pageWidth());
  EXPECT_EQ(header.lineView->frame().x(), 81);
}

TEST(CourseHeader, StarsFollowTheScore) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  auto header = std::make_shared<HeaderViewController>();
  header->view();
  // Scores outside 0 to 5 are covered: -2 leaves every star empty and 9 fills all five, since star
  // i is full only while i does not exceed the score.
  for (int score : {-2, 0, 3, 5, 9}) {
    auto course = std::make_shared<Course>();
    course->score = score;
    header->loadInfo(course);
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(header->stars[i - 1]->image()->name, i <= score ? "large_star_full" : "large_star_empty")
          << score << " " << i;
  }
}

TEST(CourseInformation, TheIntroductionFoldsAndUnfolds) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  app.ctx().settings().set(base::Settings::kBaseUrl, "http://host/tm");
  CourseInfoView page({0, 0, 320, 275});
  auto course = std::make_shared<Course>();
  // Eight long sentences make the introduction run to more than five lines in a 320-point view.
  for (int i = 0; i < 8; ++i) course->courseIntroduction += "这是一行足够长的介绍文字用来测试折叠的效果。";
  course->avatar = "/upload/t1.jpg";
  course->lecturer = "王建国";
  page.loadInfo(course);
  const double line = page.singleSize.height;
  ASSERT_GT(page.contentSizeOfText.height / line, 5);
  // Folded, the block shows five lines, each one line height plus 5 points.
  EXPECT_EQ(page.info->frame().height(), (line + 5) * 5) << "folded to five lines";
  EXPECT_FALSE(page.foldButton->isHidden());
  EXPECT_EQ(page.foldButton->currentBackgroundImage()->name, "btn_group_open1");
  EXPECT_EQ(page.moveView->frame().y(), page.info->frame().maxY());
  // An avatar path starting with '/' is appended to the configured base URL; a full URL, as
  // further down, is kept as it is.
  EXPECT_EQ(page.avatar->imageURL(), "http://host/tm/upload/t1.jpg");
  EXPECT_EQ(page.avatar->placeholderImage()->name, "person_null");

  page.openContent(*page.foldButton);
  EXPECT_EQ(page.foldButton->currentBackgroundImage()->name, "btn_group_close1");
  // Unfolded, each line gets the same 5 points: with a line of 20 and text 200 high, that is 10
  // lines and a height of 250, against 125 folded.
  const double whole = page.contentSizeOfText.height + page.contentSizeOfText.height / line * 5;
  EXPECT_DOUBLE_EQ(page.info->frame().height(), whole);
  EXPECT_EQ(page.moveView->frame().y(), page.info->frame().maxY()) << "the lecturer block follows";
  EXPECT_GE(page.contentSize().height, page.moveView->frame().maxY());

  page.openContent(*page.foldButton);
  // Tapping again folds the block back, so the button's tag returns to the folded value.
  EXPECT_EQ(page.foldButton->tag, CourseInfoView::kFoldedTag);
  EXPECT_EQ(page.info->frame().height(), (line + 5) * 5);

  // A blank introduction: no button, the block right below, and the page
  // can still be pulled by a point.
  course->courseIntroduction = "  ";
  course->avatar = "http://cdn/a.jpg";
  page.loadInfo(course);
  EXPECT_TRUE(page.foldButton->isHidden());
  EXPECT_EQ(page.info->frame().height(), 0);
  EXPECT_EQ(page.avatar->imageURL(), "http://cdn/a.jpg");
  // The content is 276 high, one point more than the view's 275, so the page can still be pulled.
  EXPECT_EQ(page.contentSize().height, 276);
}

TEST_F(CoursePageTest, AVideoCourseFoldsItsHeaderOthersKeepItStill) {
  openCoursePart();
  auto* video = openPage("1001", 2);
  ASSERT_NE(video, nullptr);
  // The header is 310 high, and the page scroll view always starts at its bottom edge: 64 + 310 =
  // 374.
  auto header = video->headerViewController->view();
  EXPECT_EQ(header->frame().y(), 64);
  EXPECT_EQ(video->scrollView->frame().y(), 374);
  EXPECT_EQ(video->scrollView->frame().height(), 568 - 64 - 49 - 180);
  video->scrollDown(false);
  // Folding is animated; after kFoldDuration the header has moved up 130, to -66, and the pages to
  // 244.
  loop().runFor(CourseDetailViewController::kFoldDuration);
  EXPECT_EQ(header->frame().y(), -66);
  EXPECT_EQ(video->scrollView->frame().y(), 244);
  // Unfolding restores both positions at once, without running the loop.
  video->scrollDown(true);
  EXPECT_EQ(header->frame().y(), 64);
  EXPECT_EQ(video->scrollView->frame().y(), 374);
  ASSERT_TRUE(ui().back());
  ui().settle();

  auto* pdf = openPage("1003", 3);
  ASSERT_NE(pdf, nullptr);
  header = pdf->headerViewController->view();
  // A PDF course opens with the header already raised 180, to -116, so the pages start at 194, and
  // scrollDown leaves it there.
  EXPECT_EQ(header->frame().y(), -116);
  EXPECT_EQ(pdf->scrollView->frame().y(), 194);
  EXPECT_EQ(pdf->scrollView->frame().maxY(), 568 - 49) << "the pages end on the footer";
  pdf->scrollDown(false);
  EXPECT_EQ(header->frame().y(), -116);
  EXPECT_EQ(pdf->scrollView->frame().y(), 194);
  // Editing the note moves the header away; ending it brings it back.
  pdf->scrollNoteDown(false);
  // Editing the note raises the header a further 130, so its bottom edge, and with it the pages,
  // reach 64, just under the top bar.
  EXPECT_EQ(header->frame().y(), -246);
  EXPECT_EQ(pdf->scrollView->frame().y(), 64);
  pdf->scrollNoteDown(true);
  EXPECT_EQ(header->frame().y(), -116);
  EXPECT_EQ(pdf->scrollView->frame().y(), 194);
}

TEST_F(CoursePageTest, TheManifestBecomesTheCoursesLessonRows) {
  openCoursePart();
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  ASSERT_EQ(page->scormArray.size(), 2u);
  // The manifest gives two items with two lesson cells each; the second item opens with sco03.
  EXPECT_EQ(page->scormArray[0]->cellList.size(), 2u);
  EXPECT_EQ(page->scormArray[1]->cellList.size(), 2u);
  EXPECT_EQ(page->scormArray[1]->cellList[0]->identifierref, "sco03");
  EXPECT_TRUE(hub().isHaveChild);
  // The manifest is kept under the download path, in a folder named after the course.
  const std::string stored = FileManager::sharedManager().QoDownloadPath() + "/course/1001/imsmanifest.xml";
  EXPECT_TRUE(base::files::isFile(stored));
}

TEST_F(CoursePageTest, AServerFaultKeepsTheStoredManifestAndLessons) {
  openCoursePart();
  auto* first = openPage("1001", 2);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(lessonsIn(*first));
  ASSERT_TRUE(ui().back());
  ui().settle();
  const std::string stored = FileManager::sharedManager().QoDownloadPath() + "/course/1001/imsmanifest.xml";
  const auto before = base::files::readFile(stored);
  ASSERT_TRUE(before);

  struct Fault {
    const char* what;
    sample::Control control;
  };
  // The three faults are an error status, a connection cut after 40 bytes, and a body that cannot
  // be parsed.
  const std::vector<Fault> faults = {{"500", {.status = 500}},
                                     {"a cut connection", {.dropAfterBytes = 40}},
                                     {"a page that is not a manifest", {.notJson = true}}};
  for (const Fault& fault : faults) {
    server().setControl("/course/1001/", fault.control);
    const size_t asked = contentRequests("1001/imsmanifest.xml");
    auto* page = openPage("1001", 2);
    ASSERT_NE(page, nullptr);
    // Waiting for a new manifest request makes sure the fault was actually met before the lessons
    // are checked.
    ASSERT_TRUE(waitFor([&] { return contentRequests("1001/imsmanifest.xml") > asked; }));
    waitForNetwork();
    ASSERT_TRUE(lessonsIn(*page));
    ASSERT_EQ(page->scormArray.size(), 2u) << fault.what;
    EXPECT_EQ(page->scormArray[1]->cellList.size(), 2u) << fault.what;
    // The stored manifest must match its earlier bytes exactly, so a partial or broken answer
    // never replaces it.
    EXPECT_EQ(base::files::readFile(stored), before) << fault.what;
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
  // Offline, the stored lessons show as well.
  server().clearControls();
  offline();
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  EXPECT_EQ(page->scormArray.size(), 2u);
}

TEST_F(CoursePageTest, ACourseNumberThatCannotNameAFolderGetsNoFileStep) {
  openCoursePart();
  server().handle("course", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(R"({"status":1,"course":[{"id":1001,"course_no":"../1002","course_name":"x",)"
                                R"("courseware_type":2,"deleted":0}]})");
  });
  auto* page = openPage("1001", 2);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->course);
  // The course still opens and shows its number unchanged; only the file step is skipped.
  EXPECT_EQ(page->course->courseNO, "../1002");
  // No course file is asked for, and no folder is made next to course 1001's.
  for (const auto& r : server().requests()) EXPECT_EQ(r.path.find("/course/"), std::string::npos) << r.path;
  EXPECT_FALSE(base::files::exists(FileManager::sharedManager().QoDownloadPath() + "/course/1002"));
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);
}

TEST_F(CoursePageTest, LeavingUploadsTheStudyRecordAndTellsTheOpener) {
  openCoursePart();
  storeCourse("1001");
  enrol("1001", "5001", 0);
  Opener opener;
  auto* page = openPage("1001", 2, false, "5001", &opener);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  // Study is recorded against the first item's second lesson.
  page->ims = page->scormArray[0]->cellList[1];
  page->doRecordStudy();
  page->doRecordStudy();
  // The timestamp "37.6" is stored as lesson location "38".
  page->changeTimeStamp("37.6");
  // The study row is looked up by course and lesson together with the enrolment.
  auto row = StudyDao::sharedInstance().selectScormWithScoID("1001_sco02", "5001");
  ASSERT_TRUE(row);
  EXPECT_EQ(base::intValue((*row)["learn_times"]), 2);
  EXPECT_EQ(base::textOf((*row)["lesson_location"]), "38");

  ASSERT_TRUE(ui().back()) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return !opener.told.empty(); }));
  EXPECT_EQ(opener.told, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  auto sent = server().requestsFor("study_sync");
  ASSERT_EQ(sent.size(), 1u);
  // What the server received: the enrolment's lesson with its two visits.
  auto plain = sample::decipher(app().ctx().settings().cipherKey(), sent[0].param("data"));
  ASSERT_TRUE(plain);
  const json record = json::parse(*plain);
  const json& course = record["study_sync"]["course"].at(0);
  EXPECT_EQ(base::textOf(course["user_course_id"]), "5001");
  EXPECT_EQ(course["scorm_data"].at(0)["learn_times"], 2);
  EXPECT_EQ(base::textOf(course["scorm_data"].at(0)["lesson_location"]), "38");
  // The counters the record carried are taken off.
  row = StudyDao::sharedInstance().selectScormWithScoID("1001_sco02", "5001");
  ASSERT_TRUE(row);
  // After the upload the sent visits are subtracted, leaving a count of 0.
  EXPECT_EQ(base::intValue((*row)["learn_times"]), 0);
  ui().settle();
  // Leaving returns the tab stack to its root page.
  EXPECT_EQ(tabStack()->viewControllers().size(), 1u);
}

TEST_F(CoursePageTest, LeavingWithoutStudyOrNetworkSendsNothing) {
  openCoursePart();
  Opener opener;
  // Opened with no enrolment id and nothing studied, leaving sends no upload and tells the opener
  // nothing.
  ASSERT_NE(openPage("1003", 3, true, "", &opener), nullptr);
  ASSERT_TRUE(ui().back());
  ui().settle();
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("study_sync").empty());
  EXPECT_TRUE(opener.told.empty()) << "nothing studied, nothing to re-read";

  auto* page = openPage("1003", 3, true, "5003", &opener);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  page->ims = page->scormArray.at(0)->cellList.at(0);
  page->doRecordStudy();
  // Going offline after studying means the upload cannot be sent when the page is left.
  offline();
  ASSERT_TRUE(ui().back());
  ASSERT_TRUE(waitFor([&] { return !opener.told.empty(); }));
  EXPECT_TRUE(server().requestsFor("study_sync").empty());
  // The visit stays counted in the stored row.
  EXPECT_EQ(base::intValue((*StudyDao::sharedInstance().selectScormWithScoID("1003_sco01", "5003"))["learn_times"]),
            1)
      << "kept for the next upload";
}

TEST_F(CoursePageTest, BecomingActiveLeavesTheUploadToThePage) {
  openCoursePart();
  storeCourse("1003");
  enrol("1003", "5003", 3);
  auto* page = openPage("1003", 3, false, "5003");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  page->ims = page->scormArray.at(0)->cellList.at(0);
  page->doRecordStudy();
  server().clearRequests();
  ui().background();
  ui().foreground();
  // Two and a half seconds give any timer started on becoming active time to fire before the
  // upload is checked for.
  loop().runFor(2.5);
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("study_sync").empty()) << "the page sends it when it is left";
  ASSERT_TRUE(ui().back());
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("study_sync").empty(); }));
}

TEST_F(CoursePageTest, TheExamAsksForACompletedCourse) {
  openCoursePart();
  storeCourse("1001");
  // The enrolment is at progress 0.99, short of complete, so the exam button is refused.
  enrol("1001", "5001", 0, 0.99);
  auto* page = openPage("1001", 2, false, "5001");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->rightItem->currentImage()->name, "button_exam");
  ASSERT_TRUE(ui().tap("@rightItem")) << ui().lastError();
  EXPECT_EQ(overlayText(), CourseDetailViewController::kExamRefusedText);
}

}  // namespace
}  // namespace coursetest
