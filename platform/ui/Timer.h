#pragma once
// Timers of the toolkit are the run loop's timers: one-shot or repeating,
// on the main loop's clock (virtual in tests), with a movable fire date.
//
//   auto timer = ui::Timer::scheduled(5.0, true, [](ui::Timer&) { nextPage(); });
//   timer->setFireDate(ui::Timer::distantFuture());  // pause
//   timer->invalidate();

#include "platform/base/RunLoop.h"

namespace ui {

using Timer = base::Timer;

}  // namespace ui
