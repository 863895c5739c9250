#pragma once
// Every thread of the context's background pool (dispatch::global) held
// until the test lets it go, so that work handed to the pool meanwhile is
// known not to have begun, however fast the machine would run it.
//
//   testsupport::HeldPool held(app().ctx());
//   ASSERT_TRUE(held.holding());
//   ...                       // hand work to the pool; it waits
//   held.release();           // now it runs
//
// The pool goes at the latest when the helper ends, so no thread stays held
// by a test that failed half-way.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "tests/support/TestApp.h"

namespace testsupport {

class HeldPool {
 public:
  explicit HeldPool(base::AppContext& context, unsigned threads = base::AppContext::Options{}.poolThreads)
      : threads_(threads) {
    for (unsigned i = 0; i < threads; ++i) {
      context.pool().submit([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
      });
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::duration<double>(kRestLimit),
                             [&] { return state_->holding == threads_; });
  }
  ~HeldPool() { release(); }
  HeldPool(const HeldPool&) = delete;
  HeldPool& operator=(const HeldPool&) = delete;

  // Whether every thread of the pool is held (false when some stayed busy
  // with other work for kRestLimit).
  bool holding() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->holding == threads_ && !state_->released;
  }

  void release() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned holding = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  unsigned threads_;
};

}  // namespace testsupport
