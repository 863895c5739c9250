#pragma once
// On whose behalf work runs, so that a caller can wait until what one party
// set going has come to rest. A screen opens an OriginScope while it loads
// and appears; work handed on meanwhile (dispatch::main, dispatch::after,
// dispatch::global, a serial queue, an HTTP request) carries that origin and
// runs under it, so the steps it sets going in turn carry it too. The
// terminal waits for the work of the screens on show before each command:
// the answers a screen asked for as it appeared.
//
//   {
//     base::OriginScope scope(screen);      // screen: any stable address
//     screen->viewWillAppear(animated);     // starts a request...
//   }
//   base::originWorkUnderWay([&](base::Origin o) { return o == screen; },
//                            base::OriginWork::Elsewhere);  // ...in flight
//
// Only what is counted is waited for: a request in flight (not one of a
// request queue), a unit on the pool or a serial queue, and main-loop work
// due within kShortDelay (dispatch::after, and an owner's ScheduledTasks;
// within kSoonDelay, counted apart). Timers, animations and the loop's own posts carry
// no origin: a playing lesson or a polling screen never looks unsettled.
//
// THREADS: any thread; the current origin is per thread.

#include <functional>

namespace base {

using Origin = const void*;

// Work due on the main loop later than this is a later event of its own,
// not a step of what set it going.
inline constexpr double kShortDelay = 1.0;
// Work due later than kShortDelay but within this is counted apart
// (OriginWork::MainLoopLater): whoever drives the screens waits for such
// steps of its own actions (a message a command's answer shows two seconds
// later), not for a screen's.
inline constexpr double kSoonDelay = 3.0;

// The origin of the work running on this thread (nullptr: none).
Origin currentOrigin();

class OriginScope {
 public:
  explicit OriginScope(Origin origin);
  ~OriginScope();
  OriginScope(const OriginScope&) = delete;
  OriginScope& operator=(const OriginScope&) = delete;

 private:
  Origin saved_;
};

// One unit of an origin's work under way, counted while it lives.
class OriginWork {
 public:
  enum Where {
    MainLoop,       // waiting for its turn on the main loop
    Elsewhere,      // on another thread: the pool, a serial queue, the network
    MainLoopLater,  // due on the main loop within kSoonDelay, not kShortDelay
  };
  OriginWork(Origin origin, Where where);
  ~OriginWork();
  OriginWork(const OriginWork&) = delete;
  OriginWork& operator=(const OriginWork&) = delete;

 private:
  Origin origin_;
  Where where_;
};

// Whether work `where` of an origin that `of` picks is under way.
bool originWorkUnderWay(const std::function<bool(Origin)>& of, OriginWork::Where where);

// The work, to run under the origin current now, counted (when `counted`)
// as that origin's work under way `where` until it has run or been dropped.
// With no origin current, the work as it is.
std::function<void()> carryingOrigin(std::function<void()> work, bool counted, OriginWork::Where where);
// The same for main-loop work due in `seconds`, counted as its delay says.
std::function<void()> carryingOriginAfter(double seconds, std::function<void()> work);

}  // namespace base
