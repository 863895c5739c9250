// The embedded player on the course page, driven as a person would: the
// two cellular questions and their answers, turning the device in full
// screen, leaving the foreground, the chapter panel's choice and the
// quality picker's marks.

#include <gtest/gtest.h>

#include <cmath>

#include "core/model/ImsmanifestXML.h"
#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/Player.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "study/player/ChapterListCell.h"
#include "tests/courses/PlayingTestSupport.h"

namespace {

class PlayerControlsTest : public coursetest::PlayingTest {
 protected:
  // Forces reachability to report cellular through its override; the tests go back with wifi()
  // before starting a lesson that must play without being asked.
  void cellular() { net::Reachability::shared().setOverride(net::NetworkStatus::Cellular); }
  // The alert in front of the application; the tests treat nullptr as no question on screen.
  ui::AlertView* alert() { return ui::Application::shared().frontAlert(); }
  // The turn of the embedded player's view, in quarter turns.
  static double quarters(PlayerViewController& player) {
    // Divides the view's rotation by a right angle, so pi/2 reads 1 and -pi/2 reads -1; callers
    // compare with a 1e-9 tolerance because the division is in floating point.
    return player.view()->transform().rotationAngle() / (M_PI / 2);
  }
  // Taps the size button into full screen and lets the turn finish.
  void fullScreen(CourseDetailViewController& page) {
    // These are fatal assertions inside a void helper: a failure returns from this helper only,
    // and the calling test runs on.
    ASSERT_TRUE(ui().tap("@sizeButton")) << ui().lastError();
    ui().settle();
    ASSERT_TRUE(page.isBigSize);
  }
  // The first lesson of course 1001 playing on its page, in full screen
  // when asked.
  PlayerViewController* playFirst(bool full) {
    // Stores the page in the fixture so the test body and fullScreen reach it; if the page or the
    // player fails to open, nullptr comes back and full screen is never tried.
    page = openElected("1001");
    auto* player = page ? play(*page, {0, 0}) : nullptr;
    if (player && full) fullScreen(*page);
    return player;
  }
  // Null until a test or playFirst opens a page; each test sets it before using it.
  CourseDetailViewController* page = nullptr;
};

TEST_F(PlayerControlsTest, OnCellularEachStreamedLessonAsksAndOnlyPlayPlaysIt) {
  page = openElected("1001");
  ASSERT_NE(page, nullptr);
  // Cellular is set before any lesson is chosen, so no stream is running and no question may
  // appear.
  cellular();
  ui().settle();
  EXPECT_EQ(alert(), nullptr) << "no lesson yet: nothing to ask about";

  // Calls the chapter controller's selection directly rather than tapping a row, with the same {0,
  // 0} row that play uses.
  page->chapterViewController->didSelectImsmanifest({0, 0});
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->tag, 11);
  EXPECT_EQ(alert()->message.value_or(""), "现在是2G/3G/4G网络,播放视频将消耗您的流量,是否继续播放?");
  EXPECT_EQ(page->playerViewController->currentIms, nullptr) << "nothing plays before the answer";
  ASSERT_TRUE(ui().tap("停止"));
  EXPECT_EQ(page->ims, nullptr);
  EXPECT_EQ(page->playerViewController->currentIms, nullptr);

  // A tap on it again asks again (nothing plays: it is no tap on the lesson
  // playing); "播放" plays it; the next lesson asks once more.
  page->chapterViewController->didSelectImsmanifest({0, 0});
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(ui().tap("播放"));
  auto* player = page->playerViewController.get();
  // First loading is awaited, then one second of run time, so that playing has really begun before
  // isPlaying is read.
  ASSERT_TRUE(waitFor([&] { return player->playerView->isFirstLoading; }));
  loop().runFor(1.0);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->playerView->playerItem->url(), app().baseUrl() + "/course/1001/sco01/1.mp4");
  // The next button moves to sco02, another streamed lesson, so the same question with tag 11
  // comes again.
  ASSERT_TRUE(ui().tap("@nextButton")) << ui().lastError();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->tag, 11);
  ASSERT_TRUE(ui().tap("播放"));
  ASSERT_NE(page->playerViewController->currentIms, nullptr);
  EXPECT_EQ(page->playerViewController->currentIms->identifierref, "sco02");
}

TEST_F(PlayerControlsTest, SwitchingToCellularPausesAStreamedLessonAndAsks) {
  page = openElected("1001");
  ASSERT_NE(page, nullptr);
  // sco02 downloaded: the page is opened again to read its state.
  const std::string dir = base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/1001/sco02");
  ASSERT_TRUE(base::files::createDirectories(dir));
  ASSERT_TRUE(base::files::copyFile(server().dataDir() + "/course/1001/sco02/1.mp4", dir + "/1.mp4"));
  sql({"insert into download_course (course_sco_id, status, progress, create_time) values ('1001_sco02', 4, 1, '')"});
  ASSERT_TRUE(ui().back());
  ui().settle();
  page = openPage("1001", 2, false, "5001");
  ASSERT_TRUE(lessonsIn(*page));

  // A downloaded lesson costs no data: nothing is asked.
  auto* player = play(*page, {0, 1});
  ASSERT_NE(player, nullptr);
  cellular();
  ui().settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(player->isPlaying());

  struct Case {
    const char* answer;
    bool playsOn;
  };
  // Each round starts on wifi, so play at {0, 0} starts without a question, then goes full screen
  // so the check can see that the switch to cellular (tag 12, not the selection's 11) also drops
  // the big layout and the turn.
  for (const Case& c : {Case{"播放", true}, Case{"停止", false}}) {
    SCOPED_TRACE(c.answer);
    wifi();
    player = play(*page, {0, 0});
    ASSERT_NE(player, nullptr);
    fullScreen(*page);
    const auto before = study("1001_sco01", "session_time");
    cellular();
    ui().settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->tag, 12);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(page->isBigSize) << "back to the small layout";
    EXPECT_NEAR(quarters(*player), 0, 1e-9);
    ASSERT_TRUE(ui().tap(c.answer));
    loop().runFor(3.0);
    if (c.playsOn) {
      EXPECT_TRUE(player->isPlaying());
      // Session time grows with the seconds played: a value of 10 before the 3 s run reads 13
      // after "播放", and stays at 10 after "停止".
      EXPECT_EQ(study("1001_sco01", "session_time"), before + 3);
    } else {
      EXPECT_EQ(page->ims, nullptr);
      // Stopping swaps in a new player object and clears the lesson on both the page and that
      // player.
      EXPECT_NE(page->playerViewController.get(), player) << "a fresh, empty player";
      EXPECT_EQ(page->playerViewController->currentIms, nullptr);
      EXPECT_EQ(study("1001_sco01", "session_time"), before);
    }
  }
}

TEST_F(PlayerControlsTest, TurningTheDeviceTurnsTheFullScreenPlayerOnly) {
  auto* player = playFirst(false);
  ASSERT_NE(player, nullptr);
  ui().rotate(ui::DeviceOrientation::LandscapeRight);
  ui().settle();
  EXPECT_NEAR(quarters(*player), 0, 1e-9) << "the small player stays upright";

  // No settle is needed here: fullScreen settles, and in portrait the full-screen player is given
  // one quarter turn.
  ui().rotate(ui::DeviceOrientation::Portrait);
  fullScreen(*page);
  EXPECT_NEAR(quarters(*player), 1, 1e-9);
  struct Case {
    ui::DeviceOrientation turned;
    double quarters;
  };
  // The full-screen player turns only for landscape sides: LandscapeRight gives -1, LandscapeLeft
  // gives 1, and the portrait turns keep the previous value, which is why the order of the cases
  // matters.
  const Case cases[] = {
      {ui::DeviceOrientation::LandscapeRight, -1},
      {ui::DeviceOrientation::Portrait, -1},  // not a landscape side: unchanged
      {ui::DeviceOrientation::LandscapeLeft, 1},
      {ui::DeviceOrientation::PortraitUpsideDown, 1},
  };
  for (const auto& c : cases) {
    ui().rotate(c.turned);
    ui().settle();
    EXPECT_NEAR(quarters(*player), c.quarters, 1e-9) << static_cast<int>(c.turned);
    EXPECT_NE(ui().describe().find("(landscape)"), std::string::npos);
  }
}

TEST_F(PlayerControlsTest, LeavingTheForegroundPausesAndComesBackSmall) {
  auto* player = playFirst(true);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(page->isBigSize);
  loop().runFor(2.0);
  ui().background();
  ui().settle();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->playButton->tag, PlayerViewController::kPaused);
  EXPECT_FALSE(page->isBigSize);
  EXPECT_FALSE(player->isFull);
  EXPECT_NEAR(quarters(*player), 0, 1e-9);
  // Counted after the return to the small layout; five seconds in the background and two back in
  // the foreground must not add any session time.
  const auto counted = study("1001_sco01", "session_time");
  loop().runFor(5.0);
  ui().foreground();
  loop().runFor(2.0);
  EXPECT_EQ(study("1001_sco01", "session_time"), counted) << "nothing plays on by itself";
}

TEST_F(PlayerControlsTest, TheChapterPanelMarksAChoiceAtOnceAndTellsThePage0_2sLater) {
  auto* player = playFirst(true);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(page->isBigSize);
  ASSERT_TRUE(ui().tap("@listButton")) << ui().lastError();
  ui().settle();
  auto panel = player->chapterList.panel;
  ASSERT_NE(panel, nullptr);
  auto colourOf = [&](ui::IndexPath path) {
    auto* cell = dynamic_cast<ChapterListCell*>(panel->tableView->cellForRow(path));
    return cell ? cell->titleLabel->textColor : ui::Color::clearColor();
  };
  // The current lesson's title is orange and the others are grey; the mark follows the tap at
  // once.
  const ui::Color orange = ui::Color::rgb(255, 128, 0), grey = ui::Color::rgb(155, 155, 155);
  EXPECT_EQ(colourOf({0, 0}), orange);
  EXPECT_EQ(colourOf({1, 0}), grey);

  // The lesson playing: nothing.
  ASSERT_TRUE(ui().selectRow(panel->tableView.get(), {0, 0}));
  loop().runFor(0.5);
  EXPECT_EQ(page->playerViewController.get(), player);

  ASSERT_TRUE(ui().selectRow(panel->tableView.get(), {1, 0}));
  EXPECT_EQ(colourOf({0, 0}), grey);
  EXPECT_EQ(colourOf({1, 0}), orange);
  // The runs of 0.15 s and then 0.1 s bracket the 0.2 s delay: the player is unchanged at 0.15 s
  // and replaced by 0.25 s. Row {0, 0} is sco01 and {0, 1} is sco02, so {1, 0} is sco03.
  loop().runFor(0.15);
  EXPECT_EQ(page->playerViewController.get(), player) << "not before 0.2 s";
  loop().runFor(0.1);
  ASSERT_NE(page->playerViewController.get(), player);
  EXPECT_EQ(page->playerViewController->currentIms->identifierref, "sco03");
  EXPECT_TRUE(page->playerViewController->isFull) << "the next player keeps full screen";
}

TEST_F(PlayerControlsTest, TheQualityPickerMarksTheStoredQualityAndABackgroundTapChoosesNothing) {
  // A stored value of 1 shows as button tag 101, as the first marked() check expects.
  base::UserDefaults::standard().setInteger("ChangeDefinition", 1);
  auto* player = playFirst(true);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(page->isBigSize);
  ASSERT_TRUE(ui().tap("@definitionButton")) << ui().lastError();
  auto picker = player->definitionView;
  ASSERT_NE(picker, nullptr);
  ASSERT_FALSE(picker->isHidden());
  // Which button is marked (orange, border 2), for each index given.
  auto marked = [&] {
    // Stays -1 when no button has an orange border of width 2; each button that is not marked must
    // have a border of width 1.
    int64_t tag = -1;
    for (const auto& sub : picker->subviews()) {
      auto* b = dynamic_cast<ui::Button*>(sub.get());
      if (!b) continue;
      const bool orange = b->layer().borderWidth == 2.0 && b->layer().borderColor == ui::Color::rgb(255, 128, 0);
      if (!orange) {
        EXPECT_EQ(b->layer().borderWidth, 1.0);
      }
      if (orange) tag = b->tag;
    }
    return tag;
  };
  EXPECT_EQ(marked(), 101);
  // Indexes 100 and 102 mark the button with that tag; 99 matches no button, so nothing is marked.
  for (int64_t index : {100, 102, 99}) {
    picker->showDefinitionView(true, index);
    EXPECT_EQ(marked(), index == 99 ? -1 : index);
  }
  // Puts the mark back on 101 before the tap beside the buttons, so the later checks start from
  // the stored quality.
  picker->showDefinitionView(true, 101);

  // A tap beside the buttons closes the picker: no choice, no reload.
  ASSERT_TRUE(ui().tapAt({300, 20})) << ui().lastError();
  EXPECT_TRUE(picker->isHidden());
  EXPECT_EQ(page->playerViewController.get(), player);
  EXPECT_EQ(base::UserDefaults::standard().integerForKey("ChangeDefinition"), 1);

  // The marked quality again is still a choice: the lesson reloads.
  loop().runFor(2.0);
  ASSERT_TRUE(ui().tap("@definitionButton")) << ui().lastError();
  // 标清 is the marked button, so the stored value stays 1, yet choosing it still builds a new
  // player.
  ASSERT_TRUE(ui().tap("标清")) << ui().lastError();  // the picker's, over the quality button
  ui().settle();
  EXPECT_EQ(base::UserDefaults::standard().integerForKey("ChangeDefinition"), 1);
  auto* reloaded = page->playerViewController.get();
  ASSERT_NE(reloaded, player);
  ASSERT_TRUE(waitFor([&] { return reloaded->playerView->isFirstLoading; }));
  loop().runFor(0.01);
  EXPECT_EQ(reloaded->playerView->playerItem->url(), app().baseUrl() + "/course/1001/sco01/1.mp4");
  EXPECT_NEAR(reloaded->playerView->currentTime(), 2.0, 0.15);
}

}  // namespace
