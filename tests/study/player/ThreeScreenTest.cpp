// The three-screen player on a real lesson (the sample server's demo
// package of course 1002, its 75-second voice, captions and five-slide
// deck) on the virtual clock: opening and resuming, the fan-out of the
// voice to slides, outline and captions, the moves back from slides,
// thumbnails, the outline and the seek bar, the page state of the menu, the
// bars and panes, the background and the cellular question, and leaving.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>


#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"
#include "platform/media/Player.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/StrokeLabel.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "study/player/ThreeScreenPlayViewController.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

constexpr const char* kKey = "1002_sco01";
constexpr const char* kEnrolment = "5002";

class ThreeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.home = home_});
    ASSERT_TRUE(FileManager::sharedManager().createAllDirectory("10001"));
    SqliteManager::sharedManager().createDatabase();
    auto course = std::make_shared<Course>();
    course->courseID = 1002;
    course->courseNO = "1002";
    course->user_course_id = kEnrolment;
    DataManager::sharedManager().currentCourse = course;
    DataManager::sharedManager().mediaID = kKey;
    StudyDao::sharedInstance().updateScormStudyWithTimes(0, kKey, kEnrolment);
    lesson = std::make_shared<ImsmanifestXML>();
    lesson->identifierref = "sco01";
    lesson->title = "1.1 合法行政";
    lesson->resource = "sco01/1.mp3";
    window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    app().loop().drain();
  }
  void TearDown() override {
    player.reset();
    window.reset();
    app_.reset();
  }
  testsupport::TestApp& app() { return *app_; }

  std::string lessonDir() const { return FileManager::sharedManager().QoDownloadPath() + "/course/1002/sco01"; }
  // The downloaded lesson as the download engine leaves it; parts can be left out.
  void download(bool withCaptions = true, bool withPackage = true) {
    const std::string from = testsupport::sourceDir() + "/tools/sample-server/data/course/1002/sco01";
    ASSERT_TRUE(base::files::createDirectories(lessonDir()));
    ASSERT_TRUE(base::files::copyFile(from + "/1.mp3", lessonDir() + "/1.mp3"));
    if (withCaptions) {
      ASSERT_TRUE(base::files::copyFile(from + "/caption.srt", lessonDir() + "/caption.srt"));
    }
    if (withPackage) {
      ASSERT_TRUE(archive::unzipFile(from + "/data.zip", lessonDir() + "/data").ok());
    }
  }
  // Presents the player and opens the lesson as the openers do.
  void open(bool local = true, std::optional<nlohmann::json> row = std::nullopt) {
    player = std::make_shared<ThreeScreenPlayViewController>();
    auto p = player;
    window->rootViewController()->presentViewController(player, true, [p, local, row, this] {
      p->setCourseID("1002");
      p->loadCourseWithCourse(lesson, local);
      p->seekTimeTo(row);
    });
    // The presentation (0.35 s), then the start 0.2 s later.
    app().loop().runFor(ui::kTransitionDuration + ThreeScreenPlayViewController::kStartDelay + 0.05);
    if (!local) app().loop().runUntil([&] { return player->seekBar->maximumValue > 1; }, 20.0);
  }
  double position() { return player->playerView->currentTime(); }
  // Plays on for `seconds` of clock (and of voice).
  void play(double seconds) { app().loop().runFor(seconds); }
  int32_t slide() const { return player->pptView->pageNumber; }
  std::string section() const {
    const auto& l = *player->listView;
    return l.listData.at(static_cast<size_t>(l.cellIndex))->title;
  }
  std::string overlay() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }
  // Plays on a second, in which `text` is said, then until it has gone:
  // it is not said again meanwhile.
  void expectSaidOnce(const std::string& text) {
    play(1);
    EXPECT_EQ(overlay(), text);
    play(ShowManager::kTextDuration + 0.5);
    EXPECT_EQ(overlay(), "") << "said again while nothing changed";
  }
  int64_t study(const char* field) {
    auto row = StudyDao::sharedInstance().selectScormWithScoID(kKey, kEnrolment);
    return row ? base::intValue(base::objectWithKey(*row, field)) : -1;
  }
  void postPlay(int32_t pos) {
    base::Notification n;
    n.name = "loadInfoWithPos";
    n.userInfo["NAME"] = std::string("PLAY");
    n.userInfo["POS"] = pos;
    base::NotificationCenter::defaultCenter().post(n);
  }
  ui::Button* menuButton(const std::string& title) {
    for (const auto& v : player->menuView->subviews())
      if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == title) return b;
    return nullptr;
  }

  std::shared_ptr<ImsmanifestXML> lesson;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ThreeScreenPlayViewController> player;
  std::string home_;  // "": a temporary one

 private:
  testsupport::TestOrigin origin_;
  std::unique_ptr<testsupport::TestApp> app_;
};

TEST_F(ThreeScreenTest, OpensTheLessonAndSlidesOutlineAndCaptionsFollowTheVoice) {
  download();
  open();
  EXPECT_EQ(player->view()->bounds().size, (ui::Size{568, 320}));
  EXPECT_EQ(player->courseTitle->text(), "1.1 合法行政");
  EXPECT_EQ(player->playButton->tag, 0) << "playing 0.2 s after opening";
  EXPECT_TRUE(player->playerView->isPlaying());
  ASSERT_EQ(player->menuView->subviews().size(), 2u) << "the exit entry is left out";
  EXPECT_NE(menuButton("开始学习"), nullptr);
  EXPECT_EQ(menuButton("开始学习")->currentBackgroundImage()->label(), "menu_selected");
  EXPECT_EQ(player->pptPageLabel->text(), "1/5");
  EXPECT_EQ(player->listView->listData.size(), 6u);
  EXPECT_EQ(player->pptListView->subviews().size(), 10u) << "five thumbnails with their numbers";
  EXPECT_TRUE(player->courseTestViewController->view()->isHidden());
  EXPECT_EQ(player->courseTestViewController->view()->superview(), player->view().get());

  play(16);
  EXPECT_NEAR(position(), 16.05, 0.01);
  EXPECT_EQ(slide(), 2);
  EXPECT_EQ(section(), "职权法定");
  EXPECT_EQ(player->captionView->text(), "第一项原则是职权法定，行政机关的职权来自法律。");
  EXPECT_EQ(player->currentTimeLabel->text(), "00:00:16/00:01:15");
  EXPECT_EQ(player->pptPageLabel->text(), "2/5");
  EXPECT_EQ(study("lesson_location"), 16);
  EXPECT_EQ(study("duration"), 75);
  play(30);
  EXPECT_EQ(slide(), 4);
  EXPECT_EQ(section(), "案例");
  EXPECT_EQ(player->captionView->text(), "下面结合一个案例加以说明。");
}

TEST_F(ThreeScreenTest, SlidesThumbnailsOutlineAndTheSeekBarMoveTheVoice) {
  download();
  open();
  play(3);
  // A swipe to the next slide seeks to its start and moves the outline.
  ui::SwipeGestureRecognizer left;
  left.direction = ui::SwipeLeft;
  player->pptView->oneFingerSwipe(left);
  EXPECT_NEAR(position(), 15, 0.01);
  EXPECT_EQ(section(), "职权法定");
  EXPECT_EQ(player->currentPos, 15);
  // A thumbnail: the slide's start, even for the slide shown.
  player->goPDFpage(4);
  EXPECT_EQ(slide(), 5);
  EXPECT_NEAR(position(), 60, 0.01);
  player->goPDFpage(4);
  EXPECT_NEAR(position(), 60, 0.01);
  // The outline: a section seeks there.
  ASSERT_TRUE(player->listView->userSelectRow({0, 4}));  // 案例
  EXPECT_NEAR(position(), 45, 0.01);
  EXPECT_EQ(slide(), 4);
  // Voice positions not beyond the last move change nothing.
  postPlay(44);
  EXPECT_EQ(slide(), 4);
  postPlay(45);
  EXPECT_EQ(player->currentPos, 45);
  // Back a slide by the button; forward on the last slide does nothing.
  player->doForwardOrBackward(0);
  EXPECT_EQ(slide(), 3);
  EXPECT_NEAR(position(), 30, 0.01);
  player->goPDFpage(4);
  player->doForwardOrBackward(1);
  EXPECT_EQ(slide(), 5);
  EXPECT_EQ(player->toolbarTimer, nullptr) << "nothing to move to leaves the timer stopped";
  // Dragging the seek bar back: paused while held, slides follow on release.
  ASSERT_TRUE(player->seekBar->isEnabled());
  player->seekBar->userDrag(5, 4);
  EXPECT_NEAR(position(), 5, 0.01);
  EXPECT_EQ(slide(), 1);
  EXPECT_EQ(player->pptPageLabel->text(), "1/5") << "the label tells the slide shown at once";
  EXPECT_EQ(section(), "导入");
  EXPECT_EQ(player->playButton->tag, 0);
  EXPECT_TRUE(player->playerView->isPlaying());
  EXPECT_EQ(study("lesson_location"), 5);
}

TEST_F(ThreeScreenTest, ResumesWhereTheStudyRowSaysUnlessTheLessonWasAtItsEnd) {
  download();
  struct Case {
    std::optional<nlohmann::json> row;
    double start;
  };
  const Case cases[] = {
      {nlohmann::json{{"duration", "75"}, {"lesson_location", "30"}}, 30},
      {nlohmann::json{{"duration", "75"}, {"lesson_location", "72.9"}}, 72},
      {nlohmann::json{{"duration", "75"}, {"lesson_location", "73"}}, 0},
      {nlohmann::json{{"duration", "75"}, {"lesson_location", "90"}}, 0},
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    open(true, c.row);
    EXPECT_NEAR(position(), c.start + 0.05, 0.02) << (c.row ? c.row->dump() : "no row");
    player->goBack();
    app().loop().runFor(0.5);
  }
}

TEST_F(ThreeScreenTest, ThePageStateShowsThePackagesPagesWithTheVoicePaused) {
  download();
  open();
  play(2);
  player->menuClick(menuButton("课程介绍")->tag);
  EXPECT_FALSE(player->playerView->isPlaying());
  EXPECT_EQ(player->playButton->tag, 0) << "the button keeps its state";
  EXPECT_FALSE(player->webView->isHidden());
  EXPECT_TRUE(player->toolView->isHidden());
  EXPECT_TRUE(player->captionView->isHidden());
  EXPECT_TRUE(player->pptButton->isHidden());
  EXPECT_EQ(menuButton("课程介绍")->currentBackgroundImage()->label(), "menu_selected");
  EXPECT_EQ(menuButton("开始学习")->currentBackgroundImage()->label(), "menu");
  app().loop().runFor(0.2);
  app().loop().drain();
  ASSERT_TRUE(player->webView->request());
  EXPECT_NE(player->webView->request()->url.find("/data/intro.html"), std::string::npos);
  EXPECT_EQ(player->listView->keystr, "src");
  ASSERT_TRUE(player->listView->userSelectRow({0, 1}));
  EXPECT_NE(player->webView->request()->url.find("/data/goals.html"), std::string::npos);
  // A page outside the package's data folder is not shown.
  player->webView->clickLink("file:///etc/passwd");
  EXPECT_NE(player->webView->request()->url.find("/data/goals.html"), std::string::npos);
  postPlay(50);
  EXPECT_EQ(slide(), 4) << "the slides follow the voice";
  EXPECT_EQ(player->listView->keystr, "src") << "the page list stays";

  player->menuClick(menuButton("开始学习")->tag);
  EXPECT_TRUE(player->playerView->isPlaying());
  EXPECT_TRUE(player->webView->isHidden());
  EXPECT_EQ(player->listView->keystr, "pos");
  EXPECT_EQ(player->listView->listData.size(), 6u);
}

TEST_F(ThreeScreenTest, BarsHideAfterTenSecondsAndPanesOpenOverThem) {
  download();
  open();
  ui::Automation ui;
  EXPECT_EQ(player->navView->alpha(), 1);
  play(9.5);
  EXPECT_EQ(player->navView->alpha(), 1);
  play(1);
  EXPECT_EQ(player->navView->alpha(), 0);
  EXPECT_EQ(player->toolView->alpha(), 0);
  EXPECT_LT(player->listButton->frame().maxX(), 1) << "the side buttons slid away";
  EXPECT_TRUE(player->isShowToolView);
  // A tap on the screen brings them back.
  ASSERT_TRUE(ui.tapAt({284, 150}));
  play(0.3);
  EXPECT_EQ(player->navView->alpha(), 1);
  EXPECT_FALSE(player->isShowToolView);
  // The outline button opens the left pane and hides the bars.
  ASSERT_TRUE(ui.tap(player->listButton.get()));
  play(0.6);
  EXPECT_TRUE(player->leftPaneOpen());
  EXPECT_EQ(player->navView->alpha(), 0);
  EXPECT_FALSE(player->listView->isHidden());
  // A tap on the pane leaves it open; a tap on the screen closes it.
  ASSERT_TRUE(ui.tapAt({100, 300}));
  play(0.6);
  EXPECT_TRUE(player->leftPaneOpen());
  ASSERT_TRUE(ui.tapAt({400, 150}));
  play(0.6);
  EXPECT_FALSE(player->leftPaneOpen());
  EXPECT_EQ(player->navView->alpha(), 1);
  // The thumbnails open at the slide shown (on the last, its row and the one before).
  player->goPDFpage(4);
  player->leftButtonClick(2);
  EXPECT_FALSE(player->pptListView->isHidden());
  EXPECT_EQ(player->pptListView->contentOffset().y, 3 * (player->thumbnailHeight() + 10));
}

// At a person's speed the bars hide by themselves while the voice plays: a
// command on a control that went with them names the tap that brings them
// back, and that tap does.
TEST_F(ThreeScreenTest, AControlHiddenWithTheBarsNamesTheTapThatBringsThemBack) {
  download();
  open();
  ui::Automation ui;
  play(11);
  ASSERT_EQ(player->toolView->alpha(), 0) << "the bars hid by themselves";
  for (const char* target : {"@menuButton", "@seekBar", "@listButton"}) {
    EXPECT_FALSE(ui.tap(target));
    EXPECT_EQ(ui.lastError(), "nothing on screen matches \"" + std::string(target) +
                                  "\": it is not on show now (a tap on the screen, tap @slide, may bring its "
                                  "controls back; then try again)");
  }
  EXPECT_EQ(ui.noMatch("@nothingLikeIt"), "nothing on screen matches \"@nothingLikeIt\"");
  ASSERT_TRUE(ui.tap("@slide")) << ui.lastError();
  play(0.6);
  ASSERT_TRUE(ui.tap("@menuButton")) << ui.lastError();
}

TEST_F(ThreeScreenTest, BackNamesAWayToTheBackArrowWhenTheMenuOrItsPageHidesIt) {
  download();
  open();
  ui::Automation ui;
  auto hint = [](const std::string& place) {
    return "no back button in a navigation bar here: this screen's own, @goBack, is not on show now (a tap on the "
           "screen, tap " + place + ", may bring its controls back; then tap @goBack)";
  };
  // The menu pane hides the bars: a tap on the slide closes it and brings them.
  ASSERT_TRUE(ui.tap("@menuButton")) << ui.lastError();
  play(0.6);
  ASSERT_TRUE(player->menuPaneOpen());
  EXPECT_FALSE(ui.tap("@goBack"));
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), hint("@slide"));
  // A package page over the slide: the page takes that tap.
  ASSERT_TRUE(ui.tap("课程介绍")) << ui.lastError();
  play(0.6);
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), hint("@webView"));
  EXPECT_FALSE(ui.tap("@slide")) << "covered by the page";

  // The way named is the way out.
  ASSERT_TRUE(ui.tap("@webView")) << ui.lastError();
  play(0.6);
  ASSERT_TRUE(ui.tap("@goBack")) << ui.lastError();
  play(ui::kTransitionDuration + 0.1);
  EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(ThreeScreenTest, TheBackgroundPausesAndCellularAsksOnlyForAStream) {
  download();
  open();
  base::NotificationCenter::defaultCenter().post(ui::kApplicationDidEnterBackground);
  EXPECT_FALSE(player->playerView->isPlaying());
  EXPECT_EQ(player->playButton->tag, 1);
  player->palyOrPause();
  base::NotificationCenter::defaultCenter().post(AppDelegate::kEnable3G);
  EXPECT_TRUE(player->playerView->isPlaying()) << "a local voice plays on";
  player->goBack();
  app().loop().runFor(0.5);

  open(false);  // streamed from the sample server
  ASSERT_TRUE(player->playerView->isPlaying());
  base::NotificationCenter::defaultCenter().post(AppDelegate::kEnable3G);
  EXPECT_FALSE(player->playerView->isPlaying());
  const auto& alerts = ui::Application::shared().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->tag, ThreeScreenPlayViewController::kCellularAlert);
  EXPECT_EQ(alerts[0]->message, "现在是2G/3G/4G网络,播放视频将消耗您的流量,是否继续播放?");
  ui::Automation ui;
  ASSERT_TRUE(ui.answerAlert("播放"));
  EXPECT_TRUE(player->playerView->isPlaying());
  base::NotificationCenter::defaultCenter().post(AppDelegate::kEnable3G);
  ASSERT_TRUE(ui.answerAlert("停止"));
  app().loop().runFor(0.5);
  EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr) << "停止 leaves";
}

TEST_F(ThreeScreenTest, LeavingStopsTheVoiceAndItsStudyTime) {
  download();
  open();
  play(5);
  const int64_t counted = study("session_time");
  EXPECT_GE(counted, 4);
  player->goBack();
  app().loop().runFor(0.5);
  EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
  EXPECT_FALSE(player->playerView->isPlaying());
  play(5);
  EXPECT_EQ(study("session_time"), counted);
  const int32_t before = player->currentPos;
  postPlay(70);  // nobody listens any more
  EXPECT_EQ(player->currentPos, before);
}

TEST_F(ThreeScreenTest, WithoutPackageFilesTheLessonStillPlays) {
  download(false, false);
  open();
  EXPECT_TRUE(player->playerView->isPlaying());
  EXPECT_TRUE(player->menuView->subviews().empty());
  EXPECT_EQ(player->pptView->pageCount, 0);
  EXPECT_TRUE(player->listView->listData.empty());
  EXPECT_TRUE(player->pptListView->subviews().empty());
  play(3);
  EXPECT_EQ(player->captionView->text(), "");
  EXPECT_EQ(player->pptPageLabel->text(), "0/0");
}

TEST_F(ThreeScreenTest, CaptionsComeFromTheDataFolderWhenTheLessonFolderHasNone) {
  download(false, true);
  open();
  play(1);
  EXPECT_EQ(player->captionView->text(), "各位学员，大家好。");
}

TEST_F(ThreeScreenTest, TheEndOfACourseTestHidesItAndPlaysOn) {
  download();
  open();
  player->palyOrPause();
  ASSERT_FALSE(player->playerView->isPlaying());
  auto& test = *player->courseTestViewController;
  ASSERT_TRUE(test.loadExam(player->dictionary, false, 60));
  test.view()->setHidden(false);
  play(0.2);
  test.optionTableView->userSelectRow({0, 1});
  test.loadNextTestInfo(test.next.get());
  test.loadNextTestInfo(test.next.get());
  EXPECT_TRUE(test.view()->isHidden());
  EXPECT_TRUE(player->playerView->isPlaying());
}

// The member's database damaged while the lesson plays (written over,
// cut short or cut to nothing, in place under the open file), or made to
// refuse writes (immutable, its folder read-only): the study seconds that
// can no longer be written are said at once, as a full disk is, and once,
// and logged once (the failures after the first are not written at the
// usual level: a write refused every second is one line, not one a
// second); nothing is rebuilt under the running player (the next sign-in
// or start sets the file aside and says so).
class ThreeScreenDamagedDatabaseTest : public ThreeScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThreeScreenDamagedDatabaseTest, AStudySecondThatCannotBeWrittenIsSaidAtOnceAndOnce) {
  const std::string damage = GetParam();
  const std::string path = FileManager::sharedManager().databasePath();
  download();
  open();
  play(2);
  ASSERT_GE(study("session_time"), 1);
  ASSERT_EQ(overlay(), "");
  const int64_t size = base::files::fileSize(path);
  ASSERT_GT(size, 8192);
  std::vector<std::string> written;
  base::log::setWriter([&written](const std::string& line) {
    if (line.find("sqlite:") != std::string::npos) written.push_back(line);
  });
  struct Restore {
    ~Restore() { base::log::setWriter({}); }
  } restore;
  std::optional<testsupport::ImmutableFile> immutable;
  std::optional<testsupport::ReadOnlyFolder> readOnly;
  const bool unwritable = damage == "Immutable" || damage == "FolderReadOnly";
  if (damage == "WrittenOver") {
    const std::string text = "这不是数据库\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(base::files::writeAll(fd, text.data(), text.size()));
    ::close(fd);
  } else if (damage == "Immutable") {
    immutable.emplace(path);
    if (!immutable->isSet()) GTEST_SKIP() << immutable->why();
  } else if (damage == "FolderReadOnly") {
    readOnly.emplace(base::files::parentPath(path));
    if (!readOnly->mounted()) GTEST_SKIP() << readOnly->why();
  } else {
    ASSERT_EQ(::truncate(path.c_str(), damage == "CutShort" ? size / 2 : 0), 0);
  }
  const int64_t damaged = base::files::fileSize(path);
  expectSaidOnce(unwritable ? DataManager::kStudyNotWrittenText : DataManager::kStudyNotKeptText);
  play(3);
  EXPECT_EQ(overlay(), "");
  EXPECT_EQ(base::files::fileSize(path), damaged) << "rebuilt under the running player";
  EXPECT_EQ(written.size(), 1u) << "one failure logged, not one a second";
}

INSTANTIATE_TEST_SUITE_P(Damages, ThreeScreenDamagedDatabaseTest,
                         ::testing::Values("WrittenOver", "CutShort", "CutToNothing", "Immutable", "FolderReadOnly"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

namespace {

// The home, database included, on a small disk of its own.
class ThreeScreenFullDiskTest : public ThreeScreenTest {
 protected:
  void SetUp() override {
    disk_ = std::make_unique<testsupport::SmallFileSystem>(4 << 20);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->why();
    home_ = disk_->path() + "/home";
    ASSERT_TRUE(base::files::createDirectories(home_));
    ThreeScreenTest::SetUp();
  }
  void TearDown() override {
    ThreeScreenTest::TearDown();
    disk_.reset();
  }
  std::unique_ptr<testsupport::SmallFileSystem> disk_;
};

TEST_F(ThreeScreenFullDiskTest, APositionThatCannotBeSavedOnAFullDiskIsSaidOnceAndSavedOnceThereIsRoom) {
  download();
  open();
  play(3);
  ASSERT_EQ(study("lesson_location"), 3);
  ASSERT_EQ(overlay(), "");
  // Something else takes the rest of the disk while the lesson plays: the
  // position written every second fails, and the user is told once.
  ASSERT_TRUE(disk_->fill());
  expectSaidOnce(DataManager::kNoSpaceText);
  play(5);
  EXPECT_EQ(overlay(), "");
  EXPECT_EQ(study("lesson_location"), 3) << "the position stays where it was last saved";

  // Room again: the position is saved again, and a later full disk is
  // said again.
  disk_->unfill();
  play(1);
  EXPECT_EQ(study("lesson_location"), static_cast<int64_t>(position()));
  EXPECT_GT(study("lesson_location"), 10);
  ASSERT_TRUE(disk_->fill());
  play(1);
  EXPECT_EQ(overlay(), DataManager::kNoSpaceText);
  disk_->unfill();
}

}  // namespace
