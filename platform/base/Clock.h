#pragma once
// Where the run loop reads the time. The client uses the real clock; tests
// use a virtual clock that moves only when the run loop is told to run for a
// while (RunLoop::runFor).

#include <atomic>
#include <memory>

namespace base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the Unix epoch.
  virtual double now() const = 0;
  virtual bool isVirtual() const = 0;
};

class RealClock final : public Clock {
 public:
  double now() const override;
  bool isVirtual() const override { return false; }
};

// THREADS: any thread may read it (work posted from the network thread or
// the background pool is stamped with the time it was posted) while the
// run loop's thread moves it.
class VirtualClock final : public Clock {
 public:
  // Starts at a fixed, recognisable instant (2026-01-05 09:00:00 UTC) unless told otherwise.
  explicit VirtualClock(double start = 1767603600.0) : now_(start) {}
  double now() const override { return now_.load(std::memory_order_acquire); }
  bool isVirtual() const override { return true; }
  // Only the run loop (and tests setting a start) move it; it never goes back.
  void advanceTo(double t) {
    double current = now_.load(std::memory_order_acquire);
    while (t > current && !now_.compare_exchange_weak(current, t, std::memory_order_acq_rel)) {
    }
  }

 private:
  std::atomic<double> now_;
};

}  // namespace base
