/*
 * Reads the wall clock as fractional seconds since the Unix epoch.
 */
#include "platform/base/Clock.h"

#include <chrono>

namespace base {

double RealClock::now() const {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

}  // namespace base
