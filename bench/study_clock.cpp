// The study clock over an hour of playback: a lesson of one hour played
// through the player view on the virtual clock, with pauses and seeks at
// odd moments (a fixed sequence), its study row read back at every pause.
// Figures (bench/SideBySide.h, no peer):
//
//   - seconds booked minus the whole seconds played, at the end (goal 0:
//     the clock books exactly the seconds played);
//   - pauses at which the row differed from the whole seconds played so far
//     (goal 0);
//   - the wall time of the hour: mostly the study row's statements, one
//     read and one synchronous write a second of play, on the disk of
//     TMPDIR (default /tmp).
//
// Played spans are multiples of 1/8 s, exact in binary, so the comparison
// needs no tolerance.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "study/player/PlayerView.h"

namespace {

constexpr const char* kKey = "1001_sco01";
constexpr const char* kEnrolment = "5001";
constexpr double kHour = 3600;
constexpr double kStep = 0.125;

// A small fixed pseudo-random sequence (the same moments on every run).
struct Sequence {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
  // A whole number of eighths of a second in [1, most].
  double eighths(int64_t most) { return kStep * static_cast<double>(1 + next() % static_cast<uint64_t>(most)); }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
};

int64_t booked() {
  auto row = StudyDao::sharedInstance().selectScormWithScoID(kKey, kEnrolment);
  return row ? base::intValue(base::objectWithKey(*row, "session_time")) : -1;
}

struct Hour {
  bool loaded = false;
  double played = 0;
  int64_t counted = 0, checks = 0, mismatches = 0, pauses = 0, seeks = 0;
};

Hour playAnHour(base::RunLoop& loop) {
  Hour h;
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, kKey, kEnrolment);
  auto view = std::make_shared<PlayerView>(ui::Rect{0, 0, 320, 180});
  view->isLocalFile = true;
  view->initWithURL(std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/media/hour.mp4");
  loop.runFor(0.01);
  if (!(h.loaded = view->isFirstLoading)) return h;
  Sequence seq;
  auto seek = [&](uint64_t within) {
    view->seekToTimeWithSeconds(static_cast<int32_t>(seq.next() % within));
    ++h.seeks;
  };
  while (h.played < kHour) {
    // Up to 90 s of playing, the last span cut to end the hour exactly.
    double span = std::min(seq.eighths(720), kHour - h.played);
    // Clear of the end of the media, which would stop the clock.
    if (view->currentTime() + span > kHour - 5) seek(1800);
    view->play();
    if (seq.chance(20)) {  // a seek while playing, part-way
      const double before = std::floor(span / 2 / kStep) * kStep;
      loop.runFor(before);
      h.played += before;
      span -= before;
      seek(1800);
    }
    loop.runFor(span);
    h.played += span;
    view->pause();
    ++h.pauses;
    ++h.checks;
    if (booked() != static_cast<int64_t>(std::floor(h.played))) ++h.mismatches;
    // Paused for up to 30 s, sometimes seeking meanwhile.
    loop.runFor(seq.eighths(240));
    if (seq.chance(30)) {
      seek(3000);
      loop.runFor(seq.eighths(16));
    }
  }
  view->stop();
  loop.runFor(10);  // nothing more after the stop
  h.counted = booked();
  return h;
}

}  // namespace

int main() {
  using namespace benchsupport;
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-clock-");
  if (!work) return 1;
  base::AppContext::Options o;
  o.home = *work;
  o.virtualClock = true;
  o.settings = base::Settings::load();
  auto context = std::make_unique<base::AppContext>(std::move(o));
  SqliteManager::sharedManager().createDatabase(base::files::join(*work, "study.sqlite"));
  auto course = std::make_shared<Course>();
  course->courseID = 1001;
  course->courseNO = "1001";
  course->user_course_id = kEnrolment;
  DataManager::sharedManager().currentCourse = course;
  DataManager::sharedManager().mediaID = kKey;

  Hour hour;
  const double wall = seconds([&] {
    hour = playAnHour(context->mainLoop());
    return hour.loaded;
  });
  if (wall >= 0) {
    std::printf("study clock, one hour played with %lld pauses and %lld seeks: played %.3f s, booked %lld s\n",
                static_cast<long long>(hour.pauses), static_cast<long long>(hour.seeks), hour.played,
                static_cast<long long>(hour.counted));
    report("study clock over an hour: seconds booked - whole seconds played",
           static_cast<double>(hour.counted) - std::floor(hour.played), " s", atMost(0));
    report("study clock over an hour: pauses where the booked seconds differed",
           static_cast<double>(hour.mismatches), "", atMost(0));
    report("study clock over an hour: wall time", wall * 1000, " ms", noGoal());
  } else {
    std::fprintf(stderr, "the hour-long lesson did not load\n");
  }
  context.reset();
  base::files::removeAll(*work);
  return wall >= 0 ? 0 : 1;
}
