#pragma once
// Answers read off the main loop, handed back in the order they came where
// that order matters, and as soon as they are read where it does not.
//
// A list answer can be tens of megabytes: storing, parsing and mapping it
// on the main loop would stall every screen for seconds. The loaders (the
// hub's answer loader, UserModel) read it on the background pool and hand
// the result back on the main loop, where their callbacks run as before.
//
// Each answer keeps its order in lanes (Lanes): the answers to one stored
// name are one lane, so they take its place in the order they came and an
// older answer never replaces a newer one; the answers that rewrite or
// change the enrolment rows (the enrolment lists, an elect's or unelect's
// answer) are one more lane, so an elect stored before a list that came
// after it is in its rows when the list is compared with the local changes
// (enrolments::changedSince), and is never inserted a second time beside
// the list's copy. An answer takes its turn in its lanes as it comes (or as
// a stored copy is asked for) and is handed back once it is read and every
// answer ahead of it in each of its lanes has been; a result read before its
// turn waits, counted as work of its origin. Answers sharing no lane wait
// for each other in nothing: a small answer is never held behind an
// unrelated long one still being read.
//
//   const answerorder::Lanes lanes = answerorder::lanesOf("recommend.json");
//   answerorder::offMainLoop<Result>(lanes, [text = std::move(body)]() mutable { return read(std::move(text)); },
//                                    [](Result&& r) { ... main loop ... });
//   answerorder::inTurn(lanes, [] { ... main loop: now, or once those ahead are in ... });
//
// THREADS: called on the main loop; `read` runs on the pool and must touch
// no single of the application context.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Dispatch.h"
#include "platform/base/Origin.h"

namespace answerorder {

// The lanes an answer keeps its order in.
using Lanes = std::vector<std::string>;

// The lane of the answers that rewrite or change the enrolment rows.
inline constexpr const char* kEnrolments = "enrolments";

// The lane of the answers stored under `fileName` (json/<fileName>), with the
// enrolments' lane when `enrolments`.
Lanes lanesOf(const std::string& fileName, bool enrolments = false);

// The turns of the current application context.
class Turns {
 public:
  static Turns& shared();
  // A turn in the lanes for what comes now.
  uint64_t take(const Lanes& lanes);
  // Runs `work` in its turn: now when every turn ahead of it in its lanes
  // has run, else once they have; the turns waiting behind it follow.
  void run(uint64_t turn, std::function<void()> work);
  // Turns taken and not yet run, and those of them whose work has come and
  // waits for the turns ahead (for tests).
  size_t pending() const { return turns_.size(); }
  size_t waiting() const;

 private:
  struct Turn {
    Lanes lanes;
    bool read = false;  // its work has come and waits for the turns ahead
    std::function<void()> work;
  };
  bool aheadInEveryLane(uint64_t turn, const Turn& t) const;
  uint64_t taken_ = 0;
  std::map<uint64_t, Turn> turns_;
  std::map<std::string, std::deque<uint64_t>> lanes_;
};

// Runs `work` on the main loop in the turn it takes now in the lanes.
inline void inTurn(const Lanes& lanes, std::function<void()> work) {
  Turns& turns = Turns::shared();
  turns.run(turns.take(lanes), std::move(work));
}

// Runs `read` on the background pool, then `done` with its result on the
// main loop, in the turn taken now in the lanes.
template <typename Result, typename Read, typename Done>
void offMainLoop(const Lanes& lanes, Read read, Done done) {
  const uint64_t turn = Turns::shared().take(lanes);
  dispatch::global([turn, read = std::move(read), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(read());
    dispatch::main([turn, result, done = std::move(done)]() mutable {
      Turns::shared().run(turn, [result, done = std::move(done)]() mutable { done(std::move(*result)); });
      // What the result still holds (a long list's models) is let go on
      // the pool, not on the main loop.
      dispatch::letGo(std::move(result));
    });
  });
}

}  // namespace answerorder
