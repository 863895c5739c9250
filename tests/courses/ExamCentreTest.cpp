// The exam centre: the exam list as a tab, reloaded at each appearance; the
// course's and the class's exam pushed; only the academy's own pages load;
// the spinner ends however the load ends.
#include "courses/ExaminationCenterController.h"
#include <algorithm>
#include <sstream>

#include "core/net/ReadBack.h"
#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Terminal.h"
#include "platform/ui/TouchRefusal.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebView.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/KeptConnections.h"
#include "tests/support/SmallFileSystem.h"

namespace coursetest {
namespace {

class ExamCentreTest : public CoursesTest {
 protected:
  ExaminationCenterController* examTab() {
    if (!ui().switchTab("考试中心")) return nullptr;
    ui().settle();
    return dynamic_cast<ExaminationCenterController*>(visible());
  }
  // Lets the page (and the pages it leads to) load.
  void settleExam() {
    waitForNetwork();
    ui().settle();
  }
  // The tab's first exam opened from the list.
  ExaminationCenterController* openFirstExam() {
    auto* exam = examTab();
    EXPECT_NE(exam, nullptr);
    if (!exam) return nullptr;
    settleExam();
    exam->webView->clickLink(exam->webView->links()[0]);
    settleExam();
    return exam;
  }
  // Taps the exam page's 交卷 link.
  bool handIn(ExaminationCenterController& exam) {
    const auto& texts = exam.webView->linkTexts();
    const auto at = std::find(texts.begin(), texts.end(), "交卷");
    EXPECT_NE(at, texts.end()) << exam.webView->title();
    return at != texts.end() && exam.webView->followLink(static_cast<size_t>(at - texts.begin()));
  }
  size_t handIns() { return server().requestsFor("exam_user!submit").size(); }
  // The client started again on the same home, the sign-in restored, at
  // the tabs.
  bool restartToTabs() {
    relaunch();
    loop().runFor(1.0);
    EXPECT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << "the sign-in restored";
    if (!rootStackTop<MainViewController>()) return false;
    settleLauncher();
    rootStackTop<MainViewController>()->popover->dismiss();
    EXPECT_TRUE(ui().tap("移动学习")) << ui().lastError();
    settle();
    return true;
  }
};

TEST_F(ExamCentreTest, TheTabShowsTheExamListAndLoadsItAgainAtEachAppearance) {
  openCoursePart();
  // The list is answered once the waiting screen has been seen.
  testsupport::HeldAnswer answer(server(), "exam_user!getExamList");
  auto* exam = examTab();
  ASSERT_NE(exam, nullptr);
  EXPECT_TRUE(spinnerUp());
  ASSERT_TRUE(exam->webView);
  EXPECT_EQ(exam->webView->superview(), nullptr) << "on screen only once loaded";
  answer.release();
  server().setControl("exam_user!getExamList", {});
  settleExam();
  ASSERT_EQ(exam->webView->superview(), exam->view().get());
  EXPECT_FALSE(spinnerUp());
  EXPECT_EQ(exam->webView->frame(), (ui::Rect{0, 64, 320, 568 - 64 - 49}));
  EXPECT_EQ(exam->webView->title(), "我的考试");
  EXPECT_EQ(exam->navigationItem().leftBarButtonItem(), nullptr) << "no back arrow on a tab";
  auto requests = server().requestsFor("exam_user!getExamList");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("user_id"), shelltest::kUserID);

  // Into an exam: the web view stays; a link to another host is refused.
  const auto links = exam->webView->links();
  ASSERT_GE(links.size(), 3u);
  // The practice site: the sample server under another name of its host.
  const std::string practice = links.back();
  EXPECT_EQ(practice.rfind("http://localhost:", 0), 0u) << practice;
  exam->webView->clickLink(links[0]);
  settleExam();
  EXPECT_EQ(exam->webView->title(), "2026年度依法行政知识测试");
  EXPECT_EQ(exam->webView->superview(), exam->view().get());
  ASSERT_FALSE(exam->webView->links().empty());
  exam->webView->clickLink(exam->webView->links()[0]);  // hand it in
  settleExam();
  EXPECT_EQ(exam->webView->title(), "考试结果");
  const size_t before = server().requests().size();
  exam->webView->clickLink(practice);
  settleExam();
  EXPECT_EQ(exam->webView->title(), "考试结果") << "the page stays";
  EXPECT_EQ(overlayText(), ExaminationCenterController::kRefusedText);
  exam->webView->clickLink("file:///etc/passwd");
  exam->webView->clickLink("javascript:alert(1)");
  settleExam();
  EXPECT_EQ(exam->webView->title(), "考试结果");
  EXPECT_EQ(server().requests().size(), before);
  EXPECT_GT(ui::URLCache::shared().count(), 0u);

  // Away and back (once the refusal's text has gone from over the tab bar):
  // the list loads again from its first page.
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(ui().switchTab(0)) << ui().lastError();
  ui().settle();
  EXPECT_EQ(exam->webView, nullptr);
  EXPECT_EQ(ui::URLCache::shared().count(), 0u) << "no exam page survives leaving";
  ASSERT_EQ(examTab(), exam);
  settleExam();
  EXPECT_EQ(exam->webView->title(), "我的考试");
  EXPECT_EQ(server().requestsFor("exam_user!getExamList").size(), 2u);
}

TEST_F(ExamCentreTest, ARedirectAwayFromTheAcademyIsRefused) {
  openCoursePart();
  server().handle("exam_user!getExamList", [](const sample::RecordedRequest&) {
    sample::Response r{302, "", "text/html"};
    r.headers.emplace_back("Location", "http://exam.example.org/list.html");
    return r;
  });
  auto* exam = examTab();
  ASSERT_NE(exam, nullptr);
  settleExam();
  EXPECT_FALSE(spinnerUp()) << "the spinner ends when the load fails";
  EXPECT_EQ(exam->webView->superview(), nullptr);
  ASSERT_TRUE(exam->failedLabel);
  EXPECT_FALSE(exam->failedLabel->isHidden());

  struct Case {
    std::string url;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{app().baseUrl() + "/device/exam_user!exam.do?exam_id=1", true},
                                         {"https://127.0.0.1/tm/device/x.do", true},
                                         {"HTTP://127.0.0.1:1/other", true},
                                         {"http://127.0.0.1.example.org/tm", false},
                                         {"http://exam.example.org/?h=127.0.0.1", false},
                                         {"ftp://127.0.0.1/tm", false},
                                         {"file:///tmp/x.html", false},
                                         {"about:blank", false},
                                         {"not an address", false}})
    EXPECT_EQ(ExaminationCenterController::isAcademyAddress(c.url), c.allowed) << c.url;
}

TEST_F(ExamCentreTest, TheCourseAndTheClassOpenTheirOwnExam) {
  openCoursePart();
  storeCourse("1001");
  enrol("1001", "5001", 0, 1.0);
  auto* page = openPage("1001", 2, false, "5001");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(ui().tap("@rightItem")) << ui().lastError();
  ui().settle();
  auto* exam = dynamic_cast<ExaminationCenterController*>(visible());
  ASSERT_NE(exam, nullptr);
  settleExam();
  EXPECT_EQ(exam->type, 1);
  auto requests = server().requestsFor("course_exam!start");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("user_course_id"), "5001");
  EXPECT_EQ(exam->webView->title(), "课程考试");
  EXPECT_EQ(exam->webView->frame().height(), 568 - 64) << "pushed, the tab bar is hidden";
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  EXPECT_EQ(visible(), page);

  // A class's exam, as the class list opens it.
  hub().classID = "801";
  auto classExam = std::dynamic_pointer_cast<ExaminationCenterController>(
      ui::Storyboard::named("Main")->instantiate("ExaminationCenterController"));
  classExam->setIsPush(true);
  classExam->setType(2);
  classExam->setClassExam("http://127.0.0.1/exam/801");
  classExam->hidesBottomBarWhenPushed = true;
  tabStack()->pushViewController(classExam, true);
  ui().settle();
  settleExam();
  requests = server().requestsFor("exam_user!classExam");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("class_id"), "801");
  EXPECT_EQ(classExam->webView->title(), "班级考试");
}

// Opening a course's exam starts an attempt: a kept connection cut after
// the server took the request does not carry it a second time.
TEST_F(ExamCentreTest, ACoursesExamIsAskedForOnceOverACutConnection) {
  openCoursePart();
  storeCourse("1001");
  enrol("1001", "5001", 0, 1.0);
  ASSERT_NE(openPage("1001", 2, false, "5001"), nullptr);
  server().setControl("course_exam!start", {.actThenCut = true});
  testsupport::keepConnectionsAlive(app());
  ASSERT_TRUE(ui().tap("@rightItem")) << ui().lastError();
  ui().settle();
  auto* exam = dynamic_cast<ExaminationCenterController*>(visible());
  ASSERT_NE(exam, nullptr);
  settleExam();
  EXPECT_EQ(server().requestsFor("course_exam!start").size(), 1u);
  ASSERT_TRUE(exam->failedLabel);
  EXPECT_FALSE(exam->failedLabel->isHidden());
}

// A hand-in whose answer was lost may have counted: it is said to be
// unknown, never failed, and the same hand-in followed again is not sent,
// so the exam is never handed in twice.
TEST_F(ExamCentreTest, AHandInWhoseAnswerWasLostIsUnknownAndNeverSentTwice) {
  openCoursePart();
  auto* exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  const std::string title = exam->webView->title();
  server().setControl("exam_user!submit", {.actThenCut = true});
  const uint64_t mark = shownMark();
  ASSERT_TRUE(handIn(*exam));
  settleExam();
  EXPECT_EQ(handIns(), 1u);
  EXPECT_EQ(timesShown(mark, readback::kUnknownExamText), 1u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(exam->webView->title(), title) << "the exam page stays";

  server().clearControls();
  loop().runFor(ShowManager::kTextDuration);
  // At the terminal the second hand-in fails with the screen's reason.
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.echo = false;
  terminal.execute("link 交卷");
  settleExam();
  EXPECT_NE(out.str().find(ExaminationCenterController::kNotAgainRefusal), std::string::npos) << out.str();
  EXPECT_EQ(handIns(), 1u) << "not handed in twice";
  EXPECT_EQ(timesShown(mark, readback::kUnknownExamText), 2u);
}

// What would count twice outlives the run: a hand-in whose answer was lost
// is still refused after the client is killed and started again on the
// same home, and says it may be in.
TEST_F(ExamCentreTest, AHandInWhoseAnswerWasLostIsRefusedAfterARestart) {
  openCoursePart();
  auto* exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  server().setControl("exam_user!submit", {.actThenCut = true});
  ASSERT_TRUE(handIn(*exam));
  settleExam();
  ASSERT_EQ(handIns(), 1u);
  server().clearControls();

  ASSERT_TRUE(restartToTabs());
  exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  const std::string title = exam->webView->title();
  const uint64_t mark = shownMark();
  ui::takeTouchRefusal();
  handIn(*exam);
  settleExam();
  EXPECT_EQ(ui::takeTouchRefusal(), ExaminationCenterController::kNotAgainRefusal);
  EXPECT_EQ(handIns(), 1u) << "not handed in twice";
  EXPECT_EQ(timesShown(mark, readback::kUnknownExamText), 1u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(exam->webView->title(), title);
}

// A hand-in left before its answer came (the tab switched away) may have
// counted: the exam list loaded on coming back is not its answer, and the
// same 交卷 is refused.
TEST_F(ExamCentreTest, AHandInLeftBeforeItsAnswerIsNotSettledByTheListLoadedAfter) {
  openCoursePart();
  auto* exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  {
    testsupport::HeldAnswer held(server(), "exam_user!submit");
    ASSERT_TRUE(handIn(*exam));
    ASSERT_TRUE(waitFor([&] { return handIns() == 1; }));
    ASSERT_TRUE(ui().switchTab(0)) << ui().lastError();
    ui().settle();
  }
  settle();
  exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  const uint64_t mark = shownMark();
  handIn(*exam);
  settleExam();
  EXPECT_EQ(handIns(), 1u) << "not handed in twice";
  EXPECT_EQ(timesShown(mark, readback::kUnknownExamText), 1u) << testing::PrintToString(shownSince(mark));
}

// Opening an exam from the list only reads it, as the course's and the
// class's exam pages are read: whatever became of its answer (cut after
// the server took it, or the tab left before it came), the same exam opens
// again, in this run and after a restart, and nothing says a hand-in may
// be in. Its hand-in still goes once.
TEST_F(ExamCentreTest, AnExamOpenedFromTheListOpensAgainWhateverBecameOfItsAnswer) {
  openCoursePart();
  const auto opens = [&] { return server().requestsFor("exam_user!exam").size(); };
  auto* exam = examTab();
  ASSERT_NE(exam, nullptr);
  settleExam();
  const std::string first = exam->webView->links()[0];
  const uint64_t mark = shownMark();

  server().setControl("exam_user!exam", {.actThenCut = true});
  ASSERT_TRUE(exam->webView->followLink(0));
  settleExam();
  ASSERT_EQ(opens(), 1u);
  EXPECT_EQ(exam->webView->title(), "我的考试");
  server().clearControls();
  {
    testsupport::HeldAnswer held(server(), "exam_user!exam");
    ASSERT_TRUE(exam->webView->followLink(0));
    ASSERT_TRUE(waitFor([&] { return opens() == 2; }));
    ASSERT_TRUE(ui().switchTab(0)) << ui().lastError();
    ui().settle();
  }
  settle();
  ASSERT_TRUE(restartToTabs());

  ui::takeTouchRefusal();
  exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(ui::takeTouchRefusal(), "");
  EXPECT_EQ(opens(), 3u);
  EXPECT_EQ(exam->webView->title(), "2026年度依法行政知识测试");
  EXPECT_EQ(timesShown(mark, readback::kUnknownExamText), 0u) << testing::PrintToString(shownSince(mark));
  EXPECT_EQ(exam->webView->request()->url, first);

  // Its hand-in, lost, is not sent again.
  server().setControl("exam_user!submit", {.actThenCut = true});
  ASSERT_TRUE(handIn(*exam));
  settleExam();
  server().clearControls();
  loop().runFor(ShowManager::kTextDuration);
  handIn(*exam);
  settleExam();
  EXPECT_EQ(handIns(), 1u) << "not handed in twice";
  EXPECT_EQ(ui::takeTouchRefusal(), ExaminationCenterController::kNotAgainRefusal);

  // The way back to the list from another exam's result only reads too.
  loop().runFor(ShowManager::kTextDuration);
  exam->webView->loadRequest(*exam->request);
  settleExam();
  exam->webView->clickLink(exam->webView->links()[1]);
  settleExam();
  ASSERT_TRUE(handIn(*exam));
  settleExam();
  ASSERT_EQ(exam->webView->title(), "考试结果");
  const auto lists = [&] { return server().requestsFor("exam_user!getExamList").size(); };
  const size_t listed = lists();
  const uint64_t back = shownMark();
  server().setControl("exam_user!getExamList", {.actThenCut = true});
  ASSERT_TRUE(exam->webView->followLink(0));
  settleExam();
  server().clearControls();
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(exam->webView->followLink(0));
  settleExam();
  EXPECT_EQ(lists(), listed + 2);
  EXPECT_EQ(exam->webView->title(), "我的考试");
  EXPECT_EQ(ui::takeTouchRefusal(), "");
  EXPECT_EQ(timesShown(back, readback::kUnknownExamText), 0u) << "nothing was handed in";
}

// A hand-in is recorded before it goes: where the member's records cannot
// be written, the link is not followed and the write failure is said.
TEST_F(ExamCentreTest, AHandInWhoseRecordCannotBeWrittenIsNotFollowed) {
  openCoursePart();
  auto* exam = openFirstExam();
  ASSERT_NE(exam, nullptr);
  const std::string title = exam->webView->title();
  {
    testsupport::ReadOnlyFolder frozen(
        base::files::join(FileManager::sharedManager().QoDownloadPath(), "db"));
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    const uint64_t mark = shownMark();
    ui::takeTouchRefusal();
    handIn(*exam);
    settleExam();
    EXPECT_EQ(handIns(), 0u) << "not followed";
    EXPECT_EQ(exam->webView->title(), title);
    EXPECT_EQ(timesShown(mark, DataManager::kWriteFailedText), 1u) << testing::PrintToString(shownSince(mark));
    EXPECT_NE(ui::takeTouchRefusal().find(DataManager::kWriteFailedText), std::string::npos);
  }
  // Writable again: the same link goes.
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(handIn(*exam));
  settleExam();
  EXPECT_EQ(handIns(), 1u);
  EXPECT_EQ(exam->webView->title(), "考试结果");
}

TEST_F(ExamCentreTest, OfflineTheScreenSaysSoAndStaysEmpty) {
  openCoursePart();
  offline();
  server().setControl("exam_user!getExamList", {.dropAfterBytes = 0});
  auto* exam = examTab();
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(overlayText(), DataManager::kNetworkFailedText);
  settleExam();
  EXPECT_EQ(exam->webView->superview(), nullptr);
  EXPECT_FALSE(spinnerUp());
}

}  // namespace
}  // namespace coursetest
