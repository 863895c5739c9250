// Playing lessons from the course page: the embedded player with its study
// clock and resume, leaving, the end of the course, quality switches,
// lesson navigation (online and offline, over empty chapters) and the
// online lesson with its clock.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/model/ImsmanifestXML.h"
#include "core/store/StudyDao.h"
#include "ServerCipher.h"
#include "SampleServer.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/WebView.h"
#include "shell/AppDelegate.h"
#include "study/online/StudyOnlineController.h"
#include "study/player/PlayerViewController.h"
#include "tests/courses/PlayingTestSupport.h"

namespace {

using coursetest::PlayingTest;
using json = nlohmann::json;

// Course 1001's sample media runs 8 s, which is why duration is 8 and the screen reads 00:08;
// play() returns only after the media's first load, so the counters below already hold this visit.
TEST_F(PlayingTest, AVideoLessonPlaysCountsItsTimeAndResumesWhereItStopped) {
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  auto* player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  // learn_times counts visits, and opening the lesson once makes it 1; study() would give -1 if
  // the row were missing.
  EXPECT_EQ(study("1001_sco01", "learn_times"), 1);
  EXPECT_EQ(study("1001_sco01", "duration"), 8);
  EXPECT_NE(ui().describe().find("video @mainView 00:00/00:08 playing"), std::string::npos) << ui().describe();

  // Seek to 2 s with the bar, then play on for 3 s.
  ASSERT_TRUE(ui().slide(player->seekBar.get(), 2.0, 3, ui::TouchEnding::Inside));
  // After the seek to 2 s, three seconds of play end at 2 + 3 = 5 s.
  loop().runFor(3.0);
  EXPECT_NEAR(player->playerView->currentTime(), 5.0, 1e-6);
  // session_time counts only the 3 s actually played, not the 2 s skipped by the seek.
  EXPECT_EQ(study("1001_sco01", "session_time"), 3);
  // lesson_location keeps the 5 s position, and it is this stored value that the resume further
  // down seeks to.
  EXPECT_EQ(study("1001_sco01", "lesson_location"), 5);

  // Leaving stops the lesson and sends its 3 s; no second comes after.
  ASSERT_TRUE(ui().back());
  ui().settle();
  // The upload happens asynchronously after the back navigation, so the test waits until exactly
  // one study_sync request has arrived.
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
  // The request's data parameter is ciphered with the settings' cipher key; once deciphered it is
  // JSON whose first course's first scorm_data entry carries the 3 s.
  auto plain = sample::decipher(app().ctx().settings().cipherKey(), server().requestsFor("study_sync")[0].param("data"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(base::intValue(json::parse(*plain)["study_sync"]["course"].at(0)["scorm_data"].at(0)["session_time"]), 3);
  // Once the upload is done, the local session_time is reset to 0, so the same seconds are not
  // sent again.
  ASSERT_TRUE(waitFor([&] { return study("1001_sco01", "session_time") == 0; }));
  // If the clock were still running, these 5 s would raise session_time to 5 instead of leaving it
  // at 0.
  loop().runFor(5.0);
  EXPECT_EQ(study("1001_sco01", "session_time"), 0);

  // Back on the page, the lesson resumes at 5 s.
  page = openPage("1001", 2, false, "5001");
  ASSERT_TRUE(lessonsIn(*page));
  player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  // The player starts at the stored lesson_location of 5 s, within 0.02 s.
  EXPECT_NEAR(player->playerView->currentTime(), 5.0, 0.02);
  EXPECT_EQ(study("1001_sco01", "learn_times"), 1);  // the visit since the upload
}

// Offline, a tap on a lesson that is not downloaded opens nothing and says
// why; the lesson playing stays the marked one and plays on, its clock
// running, and a later tap on a downloaded one still plays it.
TEST_F(PlayingTest, OfflineATapOnALessonNotDownloadedLeavesThePlayingOneMarked) {
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  auto* player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  auto& chapters = *page->chapterViewController;
  // The network goes off only after {0, 0} is already playing, so the lesson that keeps playing is
  // the online one.
  offline();
  // Row {0, 1} holds sco02, which has no downloaded file in this test.
  ASSERT_TRUE(ui().selectRow(chapters.tableView.get(), {0, 1})) << ui().lastError();
  EXPECT_EQ(overlayText(), "网络不可用,未下载的课程无法播放");
  // The table's selection and the controller's selectSection and selectRow all stay on {0, 0}
  // rather than moving to the tapped row.
  EXPECT_EQ(chapters.tableView->indexPathForSelectedRow(), (ui::IndexPath{0, 0}));
  EXPECT_EQ(chapters.selectSection, 0);
  EXPECT_EQ(chapters.selectRow, 0);
  // The page keeps the same player object, and the shared mediaID, written as course id,
  // underscore, identifierref, still names sco01.
  EXPECT_EQ(page->playerViewController.get(), player);
  EXPECT_EQ(player->currentIms->identifierref, "sco01");
  EXPECT_EQ(DataManager::sharedManager().mediaID, "1001_sco01");
  const std::string screen = ui().describe();
  // rowLine returns the describe() line that starts with "row <section>.<row>:", up to the
  // newline; when there is no such line it returns an empty string, so ends_with fails instead of
  // throwing.
  auto rowLine = [&screen](const std::string& row) {
    const size_t at = screen.find("row " + row + ":");
    return at == std::string::npos ? std::string() : screen.substr(at, screen.find('\n', at) - at);
  };
  EXPECT_TRUE(rowLine("0.0").ends_with("(selected)")) << screen;
  EXPECT_FALSE(rowLine("0.1").ends_with("(selected)")) << screen;
  loop().runFor(2.0);
  EXPECT_EQ(study("1001_sco01", "session_time"), 2) << "the lesson playing plays on";
  // A value of -1 means study() found no row, so the tap never created a study record for sco02.
  EXPECT_EQ(study("1001_sco02", "learn_times"), -1) << "the tapped one was never visited";
}

TEST_F(PlayingTest, TheEndOfTheLastLessonStopsTheClockAndSaysSo) {
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  // {1, 1} holds sco04, the last lesson of the last chapter, and its 8 s of media reach the end.
  auto* player = play(*page, {1, 1});
  ASSERT_NE(player, nullptr);
  loop().runFor(8.0);
  EXPECT_EQ(overlayText(), "已经是最后一讲");
  // Twenty more seconds leave session_time at 8, which shows that the clock stopped at the end
  // rather than counting while the player sat idle.
  loop().runFor(20.0);
  EXPECT_EQ(study("1001_sco04", "session_time"), 8);
  // At the end of the course, no new player replaces the current one.
  EXPECT_EQ(page->playerViewController.get(), player);
}

TEST_F(PlayingTest, TheEndOfALessonPlaysTheNextOneAndItsTimeIsItsOwn) {
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  // {0, 1} holds sco02, the last lesson of chapter 0, so when it ends the next lesson is sco03 at
  // {1, 0}.
  auto* first = play(*page, {0, 1});
  ASSERT_NE(first, nullptr);
  loop().runFor(8.0);
  // The next lesson gets a new PlayerViewController on the page, which is why `next` and `first`
  // must differ.
  auto* next = page->playerViewController.get();
  ASSERT_NE(next, first);
  EXPECT_EQ(next->currentIms->identifierref, "sco03");
  EXPECT_EQ(page->chapterViewController->tableView->indexPathForSelectedRow(), (ui::IndexPath{1, 0}))
      << "the chapter list follows into the next chapter";
  // The test waits for the new player's media before counting, so the 2 s that follow belong to
  // sco03 alone.
  ASSERT_TRUE(waitFor([&] { return next->playerView->isFirstLoading; }));
  loop().runFor(2.0);
  // sco02 keeps its full 8 s, and sco03 counts only its own 2 s instead of carrying sco02's over.
  EXPECT_EQ(study("1001_sco02", "session_time"), 8);
  EXPECT_EQ(study("1001_sco03", "session_time"), 2);
}

TEST_F(PlayingTest, AnotherQualityReloadsTheStreamAndKeepsThePosition) {
  // With ChangeDefinition at 1 the stream is 1.mp4; once the quality is chosen below it becomes 2
  // and the stream 1_H.mp4.
  base::UserDefaults::standard().setInteger("ChangeDefinition", 1);
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  auto* player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->playerView->playerItem->url(), app().baseUrl() + "/course/1001/sco01/1.mp4");
  loop().runFor(4.0);
  // sizeButton switches the page to its big size, which describe() reports as landscape.
  ASSERT_TRUE(ui().tap("@sizeButton")) << ui().lastError();
  ui().settle();
  EXPECT_TRUE(page->isBigSize);
  EXPECT_NE(ui().describe().find("(landscape)"), std::string::npos);
  // definitionButton opens the list of qualities, and the title tapped next picks one of them.
  ASSERT_TRUE(ui().tap("@definitionButton")) << ui().lastError();
  ASSERT_TRUE(ui().tap("高清")) << ui().lastError();
  ui().settle();
  EXPECT_EQ(base::UserDefaults::standard().integerForKey("ChangeDefinition"), 2);
  // A quality change builds a new player, so the pointer has to be fetched again from the page.
  player = page->playerViewController.get();
  ASSERT_TRUE(waitFor([&] { return player->playerView->isFirstLoading; }));
  // A short run lets the new item seek to the position that was kept.
  loop().runFor(0.01);
  EXPECT_EQ(player->playerView->playerItem->url(), app().baseUrl() + "/course/1001/sco01/1_H.mp4");
  // The 4 s played before the switch become the new stream's starting point.
  EXPECT_NEAR(player->playerView->currentTime(), 4.0, 0.02);
  EXPECT_TRUE(player->isFull) << "the new player keeps the full-screen look";
}

// Lesson navigation over a table of chapters, with the network on or off.
class NavigationTest : public PlayingTest {
 protected:
  // Recorder stands in for the chapter list's delegate: it keeps each path the list chooses and
  // each message it shows, so a test can read what nextClass decided without any player. Returning
  // true accepts the choice.
  struct Recorder : public ChapterViewControllerDelegate {
    bool selectCourse(const std::shared_ptr<ImsmanifestXML>&, const ui::IndexPath& p) override {
      chosen.push_back(p);
      return true;
    }
    void showInfoMessage(const std::string& text) override { said.push_back(text); }
    std::vector<ui::IndexPath> chosen;
    std::vector<std::string> said;
  };
};

TEST_F(NavigationTest, StepsSkipEmptyChaptersAndOfflineOnlyReachDownloadedLessons) {
  // The shared DataManager is given an elected course 1001 with coursewareType 1 before any step
  // is taken.
  openCoursePart();
  auto course = std::make_shared<Course>();
  course->courseID = 1001;
  course->coursewareType = 1;
  auto& hub = DataManager::sharedManager();
  hub.currentCourse = course;
  hub.isChoose = true;
  // Chapters: 0 {a, b(4), c}, 1 {}, 2 {d, e(4)}, 3 {}.
  auto chapter = [](std::vector<int> states) {
    auto c = std::make_shared<ImsmanifestXML>();
    for (int st : states) {
      auto l = std::make_shared<ImsmanifestXML>();
      l->status = st;
      l->identifierref = "x";
      c->cellList.push_back(l);
    }
    return c;
  };
  struct Case {
    const char* name;
    bool online, next;
    ui::IndexPath from;
    std::optional<ui::IndexPath> to;
    std::string said;
  };
  // Each case takes one step from `from`: `to` is the only path the delegate may be given, or
  // nullopt when none is given, and `said` is the first message, or empty. Online, a next step
  // from {0, 2} skips the empty chapter 1 and lands on {2, 0}. Offline, the same step goes on to
  // {2, 1}, because d has status 0. Offline, a next step from {0, 1} meets c (status 0) and
  // chooses nothing, even though e is downloaded.
  const Case cases[] = {
      {"next within a chapter", true, true, {0, 0}, ui::IndexPath{0, 1}, ""},
      {"next over an empty chapter", true, true, {0, 2}, ui::IndexPath{2, 0}, ""},
      {"next at the very end, empty chapters after", true, true, {2, 1}, std::nullopt, "已经是最后一讲"},
      {"previous over an empty chapter", true, false, {2, 0}, ui::IndexPath{0, 2}, ""},
      {"previous at the very start", true, false, {0, 0}, std::nullopt, "已经是第一讲"},
      {"offline next to the downloaded lesson", false, true, {0, 0}, ui::IndexPath{0, 1}, ""},
      {"offline next: none later in the chapter", false, true, {0, 1}, std::nullopt, ""},
      {"offline next over chapters", false, true, {0, 2}, ui::IndexPath{2, 1}, ""},
      {"offline previous over chapters", false, false, {2, 0}, ui::IndexPath{0, 1}, ""},
      {"previous in a chapter ignores the state", false, false, {0, 2}, ui::IndexPath{0, 1}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own network state, so the online and offline branches are both exercised.
    if (c.online) wifi();
    else offline();
    // A fresh controller is built for each case, so no selection carries over from the case
    // before; view() loads its table.
    auto chapters = std::make_shared<ChapterViewController>();
    chapters->view();
    chapters->dataArray = {chapter({0, 4, 0}), chapter({}), chapter({0, 4}), chapter({})};
    chapters->tableView->reloadData();
    Recorder told;
    chapters->scrollDelegate = &told;
    chapters->isFirst = false;
    // The starting lesson goes in through selectSection and selectRow, the same fields the playing
    // tests read.
    chapters->selectSection = c.from.section;
    chapters->selectRow = c.from.row;
    chapters->nextClass(c.next);
    if (c.to) {
      // A single step must ask the delegate exactly once.
      ASSERT_EQ(told.chosen.size(), 1u);
      EXPECT_EQ(told.chosen[0].section, c.to->section);
      EXPECT_EQ(told.chosen[0].row, c.to->row);
    } else {
      EXPECT_TRUE(told.chosen.empty());
    }
    // Only the first message is compared, and it counts as empty when nothing was said.
    EXPECT_EQ(told.said.empty() ? "" : told.said[0], c.said);
  }
}

TEST_F(PlayingTest, TheOnlineLessonCountsWhileOnItsStackAndStopsAtLogout) {
  auto* online = openOnlineLesson();
  ASSERT_NE(online, nullptr);
  // With 2.5 s run the count is 2, because session_time counts whole seconds.
  loop().runFor(2.5);
  EXPECT_EQ(study("1005_sco01", "session_time"), 2);
  EXPECT_EQ(study("1005_sco01", "learn_times"), 1);

  // Logging out replaces the window's root: the clock stops at once.
  ASSERT_TRUE(AppDelegate::shared());
  // Replacing the root removes the tab stack that holds the online lesson.
  AppDelegate::shared()->replaceRoot("LoginView");
  ui().settle();
  loop().runFor(5.0);
  // Five more seconds leave session_time at the 2 s counted before the logout.
  EXPECT_EQ(study("1005_sco01", "session_time"), 2);
}

TEST_F(PlayingTest, TheOnlineBackButtonWalksBackToTheEntryPageThenLeaves) {
  auto* online = openOnlineLesson();
  ASSERT_NE(online, nullptr);
  // Loading a second page gives the web view a history, and isGoBack turns true once there is a
  // page to go back to.
  online->webView->loadRequest(ui::URLRequest(app().baseUrl() + "/course/1005/sco01/page2.html"));
  ASSERT_TRUE(waitFor([&] { return online->isGoBack; }));
  // While the web view has history, goBack steps back inside it and the controller stays on top of
  // the stack.
  online->goBack();
  ASSERT_TRUE(waitFor([&] { return !online->isGoBack; }));
  EXPECT_EQ(tabStack()->topViewController(), online);
  loop().runFor(1.0);
  // With no history left, goBack pops the controller off the stack.
  online->goBack();
  ui().settle();
  EXPECT_NE(tabStack()->topViewController(), online);
  // The count is read right after leaving; if it is unchanged 3 s later, the clock stopped with
  // the pop.
  const auto counted = study("1005_sco01", "session_time");
  loop().runFor(3.0);
  EXPECT_EQ(study("1005_sco01", "session_time"), counted);
}

// The lesson's href comes from the package on the server: its dot segments
// are resolved inside the course's folder, and one that climbs out of it
// (also written %2e) is refused, the page never asked for.
TEST_F(PlayingTest, TheOnlineLessonsAddressStaysInsideItsCourseFolder) {
  auto* page = openElected("1005");
  ASSERT_NE(page, nullptr);
  // Every accepted address must begin with this folder.
  const std::string folder = app().baseUrl() + "/course/1005/";
  struct Case {
    const char* href;
    const char* page;  // nullptr: refused
  };
  // The second case resolves to sco01/index.html, keeping its query and fragment. The last case
  // mixes upper- and lower-case escapes and ends outside the folder, so it is refused.
  const Case cases[] = {
      {"sco01/./index.html", "sco01/index.html"},
      {"sco02/../sco01/index.html?part=2#top", "sco01/index.html?part=2#top"},
      {"../1001/1/1.mp4", nullptr},
      {"sco01/../../../device/login.do", nullptr},
      {"%2e%2e/1001/1/1.mp4", nullptr},
      {"sco01/%2E%2e/.%2E/x.html", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    // Requests are cleared for each case, so the checks below see only this case's traffic.
    server().clearRequests();
    // The lesson is built by hand with the case's href as its resource and handed to a new online
    // controller through setIms, not through the chapter list.
    auto lesson = std::make_shared<ImsmanifestXML>();
    lesson->title = "专题";
    lesson->identifierref = "sco01";
    lesson->resource = c.href;
    auto online = std::make_shared<StudyOnlineController>();
    online->setIms(lesson);
    tabStack()->pushViewController(online, true);
    ui().settle();
    if (c.page) {
      // request.url holds the address after resolution.
      EXPECT_EQ(online->request.url, folder + c.page);
      ASSERT_TRUE(waitFor([&] { return online->webView && online->webView->superview(); }));
    } else {
      // A refused href leaves no web view, only kNoPageText on screen.
      EXPECT_EQ(online->webView, nullptr);
      EXPECT_EQ(overlayText(), StudyOnlineController::kNoPageText);
      waitForNetwork();
      // After the network settles, no login request was made and nothing was fetched under
      // /course/1001/, the folder the climbing hrefs point into.
      EXPECT_TRUE(server().requestsFor("login").empty());
      for (const auto& r : server().requests()) EXPECT_EQ(r.path.find("/course/1001/"), std::string::npos) << r.path;
    }
    // Each case pops its controller and lets 2 s pass before the next push.
    online->goBack();
    ui().settle();
    loop().runFor(2.0);
  }
}

}  // namespace
