// The media surface of the players against real small media files on the
// virtual clock: readiness, position reports, the study clock (only while
// the lesson plays, exact over pauses), the loading sign on streamed seeks,
// and drags on the video (seek offsets and volume steps); the resume rule.
// The clock also over a stream served slowly: loading, a resume point and a
// line slower than the lesson.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <any>
#include <optional>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/media/OutputVolume.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "study/player/LessonMedia.h"
#include "study/player/PlayerView.h"
#include "tests/study/player/PlayerTestSupport.h"
#include "SampleServer.h"

namespace {

class Recorder : public PlayerViewDelegate {
 public:
  void readyToPlay(double duration) override { ready.push_back(duration); }
  void currentDuration(double current, double) override { ticks.push_back(current); }
  void changCurrentDuration(int32_t offset, bool forward, bool end) override { drags.push_back({offset, forward, end}); }
  void showLoadingMessage(bool show) override { loading.push_back(show); }
  void currentPlayerStop() override { ++ends; }
  struct Drag {
    int32_t offset;
    bool forward, end;
    bool operator==(const Drag&) const = default;
  };
  std::vector<double> ready, ticks;
  std::vector<Drag> drags;
  std::vector<bool> loading;
  int ends = 0;
};

class PlayerViewTest : public playertest::StudyRowTest {
 protected:
  void SetUp() override {
    StudyRowTest::SetUp();
    view = std::make_shared<PlayerView>(ui::Rect{0, 0, 320, 180});
    view->delegate = &recorder;
  }
  void TearDown() override {
    view.reset();
    StudyRowTest::TearDown();
  }
  void load(const std::string& file = "lesson.mp4") {
    view->isLocalFile = true;
    view->initWithURL(playertest::media(file));
    app().loop().runFor(0.01);
    ASSERT_EQ(recorder.ready.size(), 1u);
  }
  // A finger on the video: down at `from`, then each point in turn, then up.
  void drag(ui::Point from, const std::vector<ui::Point>& moves, bool cancel = false) {
    auto touch = std::make_shared<ui::Touch>();
    touch->view = view;
    touch->location = from;
    ui::Event e;
    e.allTouches = {touch};
    view->touchesBegan(e.allTouches, e);
    for (auto p : moves) {
      touch->previousLocation = touch->location;
      touch->location = p;
      touch->phase = ui::TouchPhase::Moved;
      view->touchesMoved(e.allTouches, e);
    }
    if (cancel) view->touchesCancelled(e.allTouches, e);
    else view->touchesEnded(e.allTouches, e);
  }
  Recorder recorder;
  std::shared_ptr<PlayerView> view;
};

TEST_F(PlayerViewTest, ReadyOnceThenReportsTheTruncatedPositionTenTimesASecond) {
  std::vector<int32_t> posted;
  auto token = base::NotificationCenter::defaultCenter().observe(
      PlayerView::kLoadInfoWithPos, [&](const base::Notification& n) {
        EXPECT_EQ(std::any_cast<std::string>(n.userInfo.at("NAME")), "PLAY");
        posted.push_back(std::any_cast<int32_t>(n.userInfo.at("POS")));
      });
  load();
  EXPECT_DOUBLE_EQ(recorder.ready[0], 12.0);
  EXPECT_TRUE(ui::Application::shared().idleTimerDisabled);
  view->play();
  app().loop().runFor(1.0);
  EXPECT_EQ(recorder.ticks.size(), 10u);
  EXPECT_NEAR(recorder.ticks.back(), 1.0, 1e-9);

  // A seek reports once more, and the second ready report of the load is
  // ignored: one observer, one readyToPlay.
  view->seekToTimeWithSeconds(12);  // clamps at the end
  view->pause();
  view->seekToTimeWithSeconds(5);
  app().loop().runFor(0.01);
  EXPECT_EQ(recorder.ready.size(), 1u);
  EXPECT_EQ(view->player->timeObserverCount(), 1u);
  view->play();
  app().loop().runFor(7.9);  // 12.9 s
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back(), 12);
  EXPECT_EQ(recorder.ends, 1);

  view->stop();
  EXPECT_FALSE(ui::Application::shared().idleTimerDisabled);
  EXPECT_EQ(view->currentTime(), 0);
  EXPECT_EQ(view->totalTime(), 0);
}

TEST_F(PlayerViewTest, HeldSeekBarSilencesReportsButTheSignStillHides) {
  load();
  view->isSeekBarValue = true;
  view->play();
  app().loop().runFor(0.65);
  EXPECT_TRUE(recorder.ticks.empty());
  EXPECT_EQ(recorder.loading, std::vector<bool>(5, false));  // one hide 0.1 s after each tick
}

TEST_F(PlayerViewTest, StudyClockCountsOnlyTheWholeSecondsPlayed) {
  load("hour.mp4");
  // Pauses and resumes inside a second earn nothing extra.
  view->play();
  app().loop().runFor(2.5);
  EXPECT_EQ(sessionTime(), 2);
  for (int i = 0; i < 10; ++i) {
    view->pause();
    app().loop().runFor(3.0);
    view->play();
    app().loop().runFor(0.25);
  }
  // 2.5 + 10 x 0.25 = 5.0 s played.
  EXPECT_EQ(sessionTime(), 5);
  view->seekToTimeWithSeconds(1800);
  app().loop().runFor(10.0);
  EXPECT_EQ(sessionTime(), 15);

  // The clock books under the lesson named at the moment of each second.
  DataManager::sharedManager().mediaID = "1001_sco02";
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1001_sco02", kEnrolment);
  app().loop().runFor(3.0);
  EXPECT_EQ(sessionTime(), 15);
  EXPECT_EQ(sessionTime("1001_sco02"), 3);
}

TEST_F(PlayerViewTest, StudyClockStopsAtTheEndAndAfterStopAndNeverRestartsOnAStoppedView) {
  load();  // 12 s
  view->play();
  app().loop().runFor(30.0);
  EXPECT_EQ(recorder.ends, 1);
  EXPECT_EQ(sessionTime(), 12);  // not one second after the end

  // A stop that comes at the very moment a second completes (ahead of the
  // clock's own fire) still books that second.
  view->seekToTimeWithSeconds(0);
  app().loop().postAfter(3.0, [&] { view->stop(); });
  view->play();
  app().loop().runFor(3.0);
  EXPECT_EQ(sessionTime(), 15);
  app().loop().runFor(5.0);
  EXPECT_EQ(sessionTime(), 15);
  // A delayed start reaching the stopped view (a player's 0.2 s resume, say).
  view->play();
  app().loop().runFor(5.0);
  EXPECT_EQ(sessionTime(), 15);
  EXPECT_EQ(view->sessionTimer, nullptr);
}

// The course page tells the view to play as soon as it loads the lesson;
// over a slow line the stream takes real time to become ready, and the
// clock moves meanwhile. Only the media played is booked: not the loading,
// not the jump to a resume point, not the waits of a stalling stream.
TEST_F(PlayerViewTest, StudyClockBooksOnlyTheSecondsAStreamPlayed) {
  sample::Control slow;
  slow.bytesPerSecond = 32 * 1024;  // as the terminal's server sends lessons
  app().server().setControl("/course/", slow);
  struct Case {
    const char* what;
    int32_t from;
    double bufferingRate;  // media seconds buffered per second
    double run;
    double position;
    int64_t booked;
  };
  const Case cases[] = {
      {"played through (8.000 s)", 0, media::PlayerItem::kDefaultBufferingRate, 12.0, 8.0, 8},
      {"resumed at 3 s", 3, media::PlayerItem::kDefaultBufferingRate, 12.0, 8.0, 5},
      {"a line giving half a second a second", 0, 0.5, 5.0, 2.5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = sessionTime();
    Recorder told;
    auto stream = std::make_shared<PlayerView>();
    stream->delegate = &told;
    stream->initWithURL(app().baseUrl() + "/course/1001/sco01/1.mp4");
    stream->seekToTimeWithSeconds(c.from);
    stream->play();
    app().loop().runFor(1.5);
    ASSERT_EQ(stream->playerItem->status(), media::ItemStatus::Unknown) << "the line is too fast to show loading";
    ASSERT_TRUE(app().loop().runUntil([&] { return stream->isFirstLoading; }, testsupport::kRestLimit));
    stream->playerItem->setBufferingRate(c.bufferingRate);
    app().loop().runFor(c.run);
    EXPECT_NEAR(stream->currentTime(), c.position, 1e-6);
    EXPECT_EQ(sessionTime() - before, c.booked);
    stream->stop();
  }
}

TEST_F(PlayerViewTest, StopCancelsTheDelayedHideOfTheLoadingSign) {
  load();
  view->play();
  app().loop().runFor(0.1);  // a tick; its hide is due 0.1 s later
  const size_t before = recorder.loading.size();
  view->stop();
  app().loop().runFor(1.0);
  EXPECT_EQ(recorder.loading.size(), before);
}

TEST_F(PlayerViewTest, WithoutAStudyRowTheClockChangesNothing) {
  DataManager::sharedManager().mediaID = "1001_none";
  load();
  view->play();
  app().loop().runFor(3.0);
  EXPECT_EQ(sessionTime("1001_none"), -1);
  EXPECT_EQ(sessionTime(), 0);
}

TEST_F(PlayerViewTest, StreamedSeeksShowTheLoadingSignLocalOnesDoNot) {
  load();
  view->seekToTimeWithSeconds(3);
  EXPECT_TRUE(recorder.loading.empty());
  view->stop();

  Recorder told;
  auto stream = std::make_shared<PlayerView>();
  stream->delegate = &told;
  stream->initWithURL(app().baseUrl() + "/course/1001/sco01/1.mp4");
  ASSERT_TRUE(app().loop().runUntil([&] { return !told.ready.empty(); }));
  EXPECT_DOUBLE_EQ(told.ready[0], 8.0);
  stream->seekToTimeWithSeconds(3);
  ASSERT_EQ(told.loading.size(), 1u);
  EXPECT_TRUE(told.loading[0]);
  stream->play();
  app().loop().runFor(0.25);
  EXPECT_FALSE(told.loading.back());  // the next tick hides it
  stream->stop();
}

TEST_F(PlayerViewTest, HorizontalDragsGiveOffsetsFromWhereTheFingerWentDown) {
  struct Case {
    const char* name;
    std::vector<ui::Point> moves;
    bool report;
    std::vector<Recorder::Drag> expected;
  };
  const Case cases[] = {
      {"+10 points", {{110, 50}}, true, {{3, true, false}, {0, true, true}}},
      {"-10 points", {{90, 50}}, true, {{-3, false, false}, {0, true, true}}},
      {"-2 points", {{98, 50}}, true, {{0, false, false}, {0, true, true}}},
      {"equal distances start a seek", {{105, 55}, {112, 60}}, true, {{1, true, false}, {4, true, false}, {0, true, true}}},
      {"reports off", {{130, 50}}, false, {}},
  };
  load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.drags.clear();
    view->isChangDuration = c.report;
    drag({100, 50}, c.moves);
    EXPECT_EQ(recorder.drags, c.expected);
  }
  // A cancelled touch ends the drag as a lift does.
  recorder.drags.clear();
  view->isChangDuration = true;
  drag({100, 50}, {{130, 50}}, true);
  EXPECT_EQ(recorder.drags, (std::vector<Recorder::Drag>{{10, true, false}, {0, true, true}}));
  // Drags never move the position by themselves.
  EXPECT_EQ(view->currentTime(), 0);
}

TEST_F(PlayerViewTest, VerticalDragsStepTheVolumeOncePerMove) {
  struct Case {
    const char* name;
    double start;
    std::vector<ui::Point> moves;
    double expected;
  };
  const Case cases[] = {
      {"up at 0.99", 0.99, {{100, 40}}, 1.0},
      {"down at 0.01", 0.01, {{100, 60}}, 0.0},
      {"two steps down", 0.5, {{100, 60}, {100, 61}}, 0.5 - 2 * PlayerView::kVolumeStep},
      {"one step whatever the distance", 0.5, {{100, 0}}, 0.5 + PlayerView::kVolumeStep},
      {"a move without vertical travel", 0.5, {{100, 30}, {140, 30}}, 0.5 + PlayerView::kVolumeStep},
  };
  auto& volume = media::OutputVolume::shared();
  // Before the media is ready nothing moves.
  view->isLocalFile = true;
  view->initWithURL(playertest::media("lesson.mp4"));
  volume.setVolume(0.5);
  drag({100, 50}, {{100, 0}});
  EXPECT_DOUBLE_EQ(volume.volume(), 0.5);
  app().loop().runFor(0.01);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.drags.clear();
    volume.setVolume(c.start);
    drag({100, 50}, c.moves);
    EXPECT_NEAR(volume.volume(), c.expected, 1e-9);
    EXPECT_TRUE(recorder.drags.empty());  // a volume drag ends without a call
  }
}

}  // namespace

namespace {

TEST(LessonMediaTest, AStoredPositionResumesUnlessAtTheEndAndTheLogSaysWhatWasStored) {
  using nlohmann::json;
  struct Case {
    const char* what;
    std::optional<json> row;
    double from;
    const char* line;
  };
  const Case cases[] = {
      {"no row", std::nullopt, 0, "resume: nothing stored for the lesson: it plays from the start"},
      {"empty values", json{{"duration", nullptr}, {"lesson_location", ""}}, 0,
       "resume: stored position none s of none s: it plays from 0 s"},
      {"half way", json{{"duration", 100}, {"lesson_location", 30}}, 30,
       "resume: stored position 30 s of 100 s: it plays from 30 s"},
      {"at the end", json{{"duration", 100}, {"lesson_location", 99}}, 0,
       "resume: stored position 99 s of 100 s: it plays from 0 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::log::Capture log;
    EXPECT_EQ(lessonmedia::resumePosition(c.row), c.from);
    EXPECT_TRUE(log.contains(c.line)) << (log.lines().empty() ? "" : log.lines().back());
  }
}

}  // namespace
