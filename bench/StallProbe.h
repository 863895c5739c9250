#pragma once
// The main loop's longest stall: how late, at worst, a step posted to the
// main loop every millisecond by a thread of its own runs while some work
// goes on; and a figure of that stall over several runs.
//
//   benchsupport::StallProbe probe;       // posting from here on
//   ... start the work, run the loop until it has ended ...
//   const double longest = probe.stop(loop);  // seconds
//
//   benchsupport::stallFigure("main loop's longest stall while ...", [] { return oneRun(); });
//
// Only for programs that run the client's main loop (platform/base).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/SideBySide.h"
#include "platform/base/Dispatch.h"
#include "platform/base/RunLoop.h"

namespace benchsupport {

class StallProbe {
 public:
  using Clock = std::chrono::steady_clock;
  StallProbe() : poster_([this] { post(); }) {}
  ~StallProbe() { halt(); }
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // Stops posting, lets the steps posted so far run, and answers the
  // longest wait any of them had, in seconds.
  double stop(base::RunLoop& loop) {
    halt();
    loop.runUntil([this] { return *ran_ == posted_; }, 10);
    return *longest_;
  }

 private:
  void post() {
    while (posting_) {
      const Clock::time_point at = Clock::now();
      ++posted_;
      dispatch::main([at, longest = longest_, ran = ran_] {
        *longest = std::max(*longest, std::chrono::duration<double>(Clock::now() - at).count());
        ++*ran;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void halt() {
    posting_ = false;
    if (poster_.joinable()) poster_.join();
  }

  std::shared_ptr<double> longest_ = std::make_shared<double>(0);
  std::shared_ptr<long> ran_ = std::make_shared<long>(0);
  long posted_ = 0;
  std::atomic<bool> posting_{true};
  std::thread poster_;
};

// A figure of the main loop's longest stall over the runs (the first one
// warms up), judged on the median as the other figures are (a loaded
// machine stalls any thread now and then); `run` answers one run's longest
// stall in seconds, negative when the run failed. False when a run failed or
// the goal (under 50 ms) was missed.
inline bool stallFigure(const std::string& figure, const std::function<double()>& run) {
  std::printf("%s\n", figure.c_str());
  std::fflush(stdout);
  std::vector<double> stalls;
  for (int i = 0; i <= pairCount(); ++i) {
    const double stall = run();
    if (stall < 0) {
      stalls.clear();
      break;
    }
    std::printf("  run %d: the main loop's longest stall %.1f ms\n", i, stall * 1000);
    std::fflush(stdout);
    if (i > 0) stalls.push_back(stall * 1000);
  }
  const Goal goal = below(50);
  if (stalls.empty()) {
    std::printf("%s: failed\n", figure.c_str());
    record(figure, "-", "-", "-", goal.text(" ms"), "FAILED");
    return false;
  }
  const double low = *std::min_element(stalls.begin(), stalls.end());
  const double mid = median(stalls);
  const double high = *std::max_element(stalls.begin(), stalls.end());
  std::printf("  min %.1f ms, median %.1f ms, max %.1f ms; goal %s on the median: %s\n", low, mid, high,
              goal.text(" ms").c_str(), verdictOf(goal, mid));
  record(figure, formatNumber(low, " ms"), formatNumber(mid, " ms"), formatNumber(high, " ms"), goal.text(" ms"),
         verdictOf(goal, mid));
  std::fflush(stdout);
  return goal.met(mid);
}

}  // namespace benchsupport
