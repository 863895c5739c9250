// The media player on the virtual clock: item status, play and pause, the
// periodic time observer, seeks (also before the item is ready), the end
// notice, replacing the item, streams and their buffered range, the media
// played (not loading, seeking or stalling), and the output volume.

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <vector>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/media/OutputVolume.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "tests/support/TestApp.h"

namespace {

using media::ItemStatus;
using media::Player;
using media::PlayerItem;

// Resolves a fixture name under the media directory of the test fixtures.
std::string media(const std::string& name) { return testsupport::fixturePath("media/" + name); }

// Each test starts by observing the end-of-item notification and collecting the sender of each
// notice in ends. The token is kept as a member, so the observation belongs to the fixture.
class PlayerTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    endToken_ = base::NotificationCenter::defaultCenter().observe(media::kPlayerItemDidPlayToEndTime,
                                                                  [this](const base::Notification& n) {
                                                                    ends.push_back(n.sender);
                                                                  });
  }
  // The app's run loop on the virtual clock: runFor advances time by the given seconds, and drain
  // runs the work already queued.
  base::RunLoop& loop() { return app().loop(); }

  // A player of a local fixture, ready, with an observer recording ticks.
  std::shared_ptr<Player> readyPlayer(const std::string& file) {
    // Items load on a later turn of the loop, so drain runs that turn before the status is
    // checked. The observer is added before the player starts.
    auto player = Player::withItem(PlayerItem::withURL(media(file)));
    observer = player->addPeriodicTimeObserver(0.1, [this](double t) { ticks.push_back(t); });
    loop().drain();
    EXPECT_EQ(player->currentItem()->status(), ItemStatus::ReadyToPlay) << player->currentItem()->error();
    return player;
  }

  // Positions, in media seconds, reported by the periodic observer.
  std::vector<double> ticks;
  std::vector<const void*> ends;
  // The id returned by addPeriodicTimeObserver, kept so that a test can remove the observer.
  uint64_t observer = 0;

 private:
  base::NotificationCenter::Token endToken_;
};

// Each item reports Unknown as soon as the observer is added with true, and reports its final
// status only after the loop runs. Ready items give a duration and one loaded range that covers
// the whole local file. Failed items give an error, and a player on one of them stays at 0.
TEST_F(PlayerTest, ItemsBecomeReadyOrFailAtTheNextTurn) {
  struct Case {
    std::string url;
    ItemStatus status;
    double duration;
  };
  testsupport::TempDir dir;
  std::string spaced = dir.path() + "/my lesson.mp4";
  ASSERT_TRUE(base::files::copyFile(media("lesson.mp4"), spaced));
  // The file URL with %20 finds the name with a space, while a caption file, a missing file and an
  // ftp URL all fail.
  const Case cases[] = {
      {media("lesson.mp4"), ItemStatus::ReadyToPlay, 12.0},
      {"file://" + media("lesson.mp3"), ItemStatus::ReadyToPlay, 7.704},
      {"file://" + dir.path() + "/my%20lesson.mp4", ItemStatus::ReadyToPlay, 12.0},
      {media("missing.mp4"), ItemStatus::Failed, NAN},
      {testsupport::fixturePath("captions/caption_lf.srt"), ItemStatus::Failed, NAN},
      {"ftp://example.org/1.mp4", ItemStatus::Failed, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto item = PlayerItem::withURL(c.url);
    std::vector<ItemStatus> seen;
    item->addStatusObserver([&](ItemStatus s) { seen.push_back(s); }, true);
    // Before the loop turns, the duration is NaN and no range is loaded.
    EXPECT_TRUE(std::isnan(item->duration()));
    EXPECT_TRUE(item->loadedTimeRanges().empty());
    loop().drain();
    ASSERT_EQ(seen, (std::vector<ItemStatus>{ItemStatus::Unknown, c.status}));
    if (c.status == ItemStatus::ReadyToPlay) {
      EXPECT_NEAR(item->duration(), c.duration, 0.001);
      auto ranges = item->loadedTimeRanges();
      ASSERT_EQ(ranges.size(), 1u);
      EXPECT_EQ(ranges[0].start, 0.0);
      EXPECT_EQ(ranges[0].duration, item->duration());
    } else {
      EXPECT_FALSE(item->error().empty());
      auto player = Player::withItem(item);
      player->play();
      loop().runFor(1.0);
      EXPECT_EQ(player->currentTime(), 0.0);
    }
  }
}

// Ticks fall on multiples of 0.1 s of media time, and only while playing: 1.3 s at rate 1 gives 13
// ticks, from 0.1 to 1.3.
TEST_F(PlayerTest, TicksEveryTenthOfASecondOnlyWhileThePositionAdvances) {
  auto player = readyPlayer("lesson.mp4");
  loop().runFor(1.0);
  EXPECT_TRUE(ticks.empty()) << "ticks before playing";
  player->play();
  loop().runFor(1.3);
  ASSERT_EQ(ticks.size(), 13u);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], static_cast<double>(i + 1) / 10) << i;
  player->pause();
  ticks.clear();
  loop().runFor(2.0);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(player->currentTime(), 1.3);

  // Twice as fast: media time steps of 0.1 s, 0.05 s apart.
  player->setRate(2.0);
  loop().runFor(0.5);
  // 0.5 s at rate 2 moves the media 1.0 s, from 1.3 to 2.3, in ten ticks.
  EXPECT_EQ(ticks.size(), 10u);
  EXPECT_EQ(player->currentTime(), 2.3);

  // Positions stay exact over many ticks (12.9 is not 12.8999...).
  player->setRate(1.0);
  ticks.clear();
  // From 2.3, 10.6 s at rate 1 would pass 12.9, beyond the 12 s item, so the last tick is 12.0 and
  // the one before it is 11.9.
  loop().runFor(10.6);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[ticks.size() - 1], 12.0);
  EXPECT_EQ(ticks[ticks.size() - 2], 11.9);
  // Truncating to int catches values just under a whole number: 10.9 must give 10 and 11.0 must
  // give 11, not 10.
  EXPECT_EQ(static_cast<int>(ticks[ticks.size() - 12]), 10);  // 10.9
  EXPECT_EQ(static_cast<int>(ticks[ticks.size() - 11]), 11);  // 11.0

  // After removal nothing is reported, even through a seek and a second of play.
  player->removeTimeObserver(observer);
  ticks.clear();
  player->seekToTime(1);
  player->play();
  loop().runFor(1.0);
  EXPECT_TRUE(ticks.empty()) << "a removed observer was called";
}

// A seek asked for while the item loads waits. The position stays 0 until the loop runs; then the
// seek lands at 5 and reports once, as one tick and a completion of true.
TEST_F(PlayerTest, ASeekReportsOnceAndASeekBeforeReadyWaitsForTheItem) {
  auto player = Player::withItem(PlayerItem::withURL(media("lesson.mp4")));
  player->addPeriodicTimeObserver(0.1, [this](double t) { ticks.push_back(t); });
  std::vector<bool> done;
  player->seekToTime(5.0, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(player->currentTime(), 0.0);
  loop().drain();  // ready, then the seek
  EXPECT_EQ(player->currentTime(), 5.0);
  EXPECT_EQ(ticks, std::vector<double>{5.0});
  EXPECT_EQ(done, std::vector<bool>{true});

  // Paused: one report per seek and nothing after it.
  ticks.clear();
  player->seekToTime(7.25);
  loop().runFor(1.0);
  EXPECT_EQ(ticks, std::vector<double>{7.25});

  // A seek replaced by another before it completes finishes with false;
  // seeks are clamped to the item.
  done.clear();
  ticks.clear();
  // The seek to 3 is overtaken by the seek to 99, so its handler gets false. The value 99 is
  // clamped to the 12 s length, and below -4 is clamped to 0.
  player->seekToTime(3, [&](bool f) { done.push_back(f); });
  player->seekToTime(99, [&](bool f) { done.push_back(f); });
  loop().drain();
  EXPECT_EQ(done, (std::vector<bool>{false, true}));
  EXPECT_EQ(player->currentTime(), 12.0);
  EXPECT_EQ(ticks, std::vector<double>{12.0});
  player->seekToTime(-4);
  loop().drain();
  EXPECT_EQ(player->currentTime(), 0.0);

  // While playing, the ticks go on from the new position.
  player->play();
  loop().runFor(0.2);
  ticks.clear();
  // While playing, a seek reports its own position at once (6.05), and the ticks go back to the
  // 0.1 grid: 0.1 s later comes 6.1, not 6.15.
  player->seekToTime(6.05);
  loop().runFor(0.1);
  EXPECT_EQ(ticks, (std::vector<double>{6.05, 6.1}));
}

// Starting 0.45 s before the end, play stops at the duration with rate 0 and one end notice whose
// sender is the item. playedTime counts only those 0.45 s, not the part skipped by the seek.
TEST_F(PlayerTest, ReachingTheEndStopsAndTellsOnce) {
  auto player = readyPlayer("lesson.mp3");
  double duration = player->currentItem()->duration();
  player->seekToTime(duration - 0.45);
  player->play();
  loop().runFor(5.0);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], player->currentItem().get());
  EXPECT_EQ(player->rate(), 0.0);
  EXPECT_EQ(player->currentTime(), duration);
  EXPECT_EQ(ticks.back(), duration);
  EXPECT_NEAR(player->currentItem()->playedTime(), 0.45, 1e-6);
  size_t count = ticks.size();
  // Running on adds neither ticks nor notices once the end is reached.
  loop().runFor(5.0);
  EXPECT_EQ(ticks.size(), count);
  EXPECT_EQ(ends.size(), 1u);

  // Playing at the end ends again at once; after a seek back it plays on.
  player->play();
  loop().drain();
  EXPECT_EQ(ends.size(), 2u);
  EXPECT_EQ(player->rate(), 0.0);
  player->seekToTime(1);
  player->play();
  loop().runFor(1.0);
  EXPECT_EQ(player->currentTime(), 2.0);
  EXPECT_EQ(ends.size(), 2u);
}

// Thirty cycles of 60 s playing and 15 s paused reach 1800 s, with a tick for every 0.1 s of play:
// 30 × 60 × 10 = 18000. Seeking to 3000 and running 600 s lands exactly on 3600, and the end is
// told once.
TEST_F(PlayerTest, AnHourOfPlaybackWithPausesAndSeeksIsExact) {
  auto player = readyPlayer("hour.mp4");
  double played = 0;
  player->play();
  for (int minute = 0; minute < 30; ++minute) {
    loop().runFor(60);
    played += 60;
    player->pause();
    loop().runFor(15);
    player->play();
  }
  EXPECT_EQ(player->currentTime(), played);
  EXPECT_EQ(ticks.size(), 18000u);
  player->seekToTime(3000);
  loop().runFor(600);
  EXPECT_EQ(player->currentTime(), 3600.0);
  EXPECT_EQ(ends.size(), 1u);
}

// replaceCurrentItem keeps rate 1. The new item starts from 0 and plays on, while the old one
// stays at the 2.0 it had reached.
TEST_F(PlayerTest, ReplacingTheItemKeepsTheRate) {
  auto player = readyPlayer("lesson.mp4");
  auto first = player->currentItem();
  player->play();
  loop().runFor(2.0);
  auto second = PlayerItem::withURL(media("lesson.mp3"));
  player->replaceCurrentItem(second);
  EXPECT_EQ(first->currentTime(), 2.0);
  EXPECT_EQ(player->currentTime(), 0.0);
  EXPECT_EQ(player->rate(), 1.0);
  loop().runFor(1.0);
  EXPECT_EQ(first->currentTime(), 2.0);
  EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);

  // An item belongs to one player at a time.
  auto other = std::make_shared<Player>();
  other->replaceCurrentItem(second);
  // second still belongs to player, so other is left without an item. Once player takes nullptr,
  // other can take second.
  EXPECT_EQ(other->currentItem(), nullptr);

  // With no item the player reports 0 and sends no ticks.
  player->replaceCurrentItem(nullptr);
  EXPECT_EQ(player->currentTime(), 0.0);
  ticks.clear();
  loop().runFor(1.0);
  EXPECT_TRUE(ticks.empty());
  other->replaceCurrentItem(second);
  EXPECT_EQ(other->currentItem(), second);
}

// Serves the hour-long fixture over HTTP as 1.mp4 from a temporary data directory. Teardown runs
// the player fixture's teardown before dropping the server.
class StreamTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string dir = data_.path() + "/course/7/l1";
    ASSERT_TRUE(base::files::createDirectories(dir));
    ASSERT_TRUE(base::files::copyFile(media("hour.mp4"), dir + "/1.mp4"));
    sample::Server::Options o;
    o.dataDir = data_.path();
    files_ = std::make_unique<sample::Server>(o);
    ASSERT_TRUE(files_->start());
  }
  void TearDown() override {
    PlayerTest::TearDown();
    files_.reset();
  }
  // Runs the loop until the item leaves Unknown, and expects runUntil to succeed, so an item that
  // never settles fails the test.
  std::shared_ptr<PlayerItem> stream(const std::string& path) {
    auto item = PlayerItem::withURL(files_->baseUrl() + path);
    EXPECT_TRUE(loop().runUntil([&] { return item->status() != ItemStatus::Unknown; }));
    return item;
  }
  testsupport::TempDir data_;
  std::unique_ptr<sample::Server> files_;
};

// A stream starts with nothing loaded. At a buffering rate of 4 it loads 4 s of media per second,
// so after 1 s idle the range ends at 4, and after 2 s more of play at rate 1 it ends at 12.
TEST_F(StreamTest, AStreamBuffersAheadAndStallsWhereItsBufferEnds) {
  auto item = stream("/course/7/l1/1.mp4");
  ASSERT_EQ(item->status(), ItemStatus::ReadyToPlay) << item->error();
  EXPECT_EQ(item->duration(), 3600.0);
  EXPECT_TRUE(item->loadedTimeRanges().empty());
  item->setBufferingRate(4.0);
  auto player = Player::withItem(item);
  player->addPeriodicTimeObserver(0.1, [this](double t) { ticks.push_back(t); });
  loop().runFor(1.0);
  ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
  EXPECT_EQ(item->loadedTimeRanges()[0].end(), 4.0);
  EXPECT_EQ(item->playedTime(), 0.0);
  player->play();
  loop().runFor(2.0);
  EXPECT_EQ(player->currentTime(), 2.0);
  EXPECT_EQ(item->loadedTimeRanges()[0].end(), 12.0);
  EXPECT_EQ(item->playedTime(), 2.0);

  // A seek outside what is buffered starts the buffer there.
  player->seekToTime(1800);
  loop().drain();
  EXPECT_TRUE(item->loadedTimeRanges().empty());
  loop().runFor(1.0);
  EXPECT_EQ(item->loadedTimeRanges()[0].start, 1800.0);
  EXPECT_EQ(player->currentTime(), 1801.0);
  EXPECT_EQ(item->playedTime(), 3.0) << "the jump is not played";

  // With nothing more coming in, playing stops where the buffer ends and
  // the observer falls silent.
  item->setBufferingRate(0);
  loop().runFor(5.0);
  EXPECT_EQ(player->currentTime(), 1804.0);
  ticks.clear();
  loop().runFor(5.0);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(player->currentTime(), 1804.0);
  EXPECT_EQ(item->playedTime(), 6.0) << "a stall plays nothing";
}

// A missing file and a missing directory both fail, and each error contains the requested path.
TEST_F(StreamTest, AStreamThatCannotBeReadFails) {
  for (const char* path : {"/course/7/l1/none.mp4", "/course/7/l2/1.mp4"}) {
    auto item = stream(path);
    EXPECT_EQ(item->status(), ItemStatus::Failed);
    EXPECT_NE(item->error().find(path), std::string::npos) << item->error();
  }
}

// setVolume clamps to 0..1 and ignores NaN. Only three of the five calls can change the stored
// value (to 1.0, to 0.0 and to 0.3), so a count of 3 shows that every one of them notified and the
// repeated 1.0 and the NaN did not.
TEST_F(PlayerTest, OutputVolumeStaysBetweenSilentAndLoudest) {
  auto& volume = media::OutputVolume::shared();
  int changes = 0;
  auto token = base::NotificationCenter::defaultCenter().observe(media::kOutputVolumeDidChange,
                                                                 [&](const base::Notification&) { ++changes; });
  struct Case {
    double set, expected;
  };
  for (auto [set, expected] : {Case{0.99 + 0.0225, 1.0}, Case{1.0, 1.0}, Case{0.01 - 0.0225, 0.0}, Case{0.3, 0.3},
                               Case{NAN, 0.3}}) {
    volume.setVolume(set);
    EXPECT_EQ(volume.volume(), expected) << set;
  }
  EXPECT_EQ(changes, 3);
}

}  // namespace
