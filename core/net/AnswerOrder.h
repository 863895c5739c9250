#pragma once
// Answers read off the main loop, handed back in the order they came.
//
// A list answer can be tens of megabytes: storing, parsing and mapping it
// on the main loop would stall every screen for seconds. The loaders (the
// hub's answer loader, UserModel) read it on the background pool and hand
// the result back on the main loop, where their callbacks run as before.
// Answers that came one after the other are still handed back one after
// the other, whichever was read sooner: each takes its turn as it comes
// (or as a stored copy is asked for), and a result read before its turn
// waits, counted as work of its origin, until the ones ahead of it are in.
//
//   answerorder::offMainLoop<Result>([text = std::move(body)]() mutable { return read(std::move(text)); },
//                                    [](Result&& r) { ... main loop ... });
//   answerorder::inTurn([] { ... main loop: now, or once those ahead are in ... });
//
// THREADS: called on the main loop; `read` runs on the pool and must touch
// no single of the application context.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/base/Dispatch.h"
#include "platform/base/Origin.h"

namespace answerorder {

// The turns of the current application context.
class Turns {
 public:
  static Turns& shared();
  // A turn for what comes now.
  uint64_t take() { return ++taken_; }
  // Runs `work` in its turn: now when every turn before it has run, else
  // once they have; the turns waiting behind it follow.
  void run(uint64_t turn, std::function<void()> work);

 private:
  uint64_t taken_ = 0;
  uint64_t ran_ = 0;
  std::map<uint64_t, std::function<void()>> waiting_;
};

// Runs `work` on the main loop in the turn it takes now.
inline void inTurn(std::function<void()> work) {
  Turns& turns = Turns::shared();
  turns.run(turns.take(), std::move(work));
}

// Runs `read` on the background pool, then `done` with its result on the
// main loop, in the turn taken now.
template <typename Result, typename Read, typename Done>
void offMainLoop(Read read, Done done) {
  const uint64_t turn = Turns::shared().take();
  dispatch::global([turn, read = std::move(read), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(read());
    dispatch::main([turn, result, done = std::move(done)]() mutable {
      Turns::shared().run(turn, [result, done = std::move(done)]() mutable { done(std::move(*result)); });
      // What the result still holds (a long list's models) is let go on
      // the pool, not on the main loop.
      dispatch::global([result = std::move(result)] {});
    });
  });
}

}  // namespace answerorder
