#pragma once
// Pausing and resuming a repeating timer without replacing it: the timer
// keeps its interval and its callback; only its next fire date moves.
//
//   auto timer = ui::Timer::scheduled(5.0, true, tick);
//   pauseTimer(timer.get());                          // no ticks until resumed
//   resumeTimerAfterTimeInterval(timer.get(), 5.0);   // first tick 5.0 s from now,
//                                                     // then every 5.0 s
//
// Both leave a null or invalidated timer alone.

#include "platform/ui/Timer.h"

// Suspends the timer: its fire date becomes a date that never comes.
void pauseTimer(ui::Timer* timer);

// The timer fires `interval` seconds from now, then at its own interval.
void resumeTimerAfterTimeInterval(ui::Timer* timer, double interval);
