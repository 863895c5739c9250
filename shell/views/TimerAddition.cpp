/*
 * Both helpers touch the timer only through setFireDate, so its interval and callback stay as they
 * were.
 */
#include "shell/views/TimerAddition.h"

#include "platform/base/RunLoop.h"

void pauseTimer(ui::Timer* timer) {
  if (!timer || !timer->isValid()) return;
  timer->setFireDate(ui::Timer::distantFuture());
}

void resumeTimerAfterTimeInterval(ui::Timer* timer, double interval) {
  if (!timer || !timer->isValid()) return;
  timer->setFireDate(base::RunLoop::main().now() + interval);
}
