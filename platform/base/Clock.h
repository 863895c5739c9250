#pragma once
// Where the run loop reads the time. The client uses the real clock; tests
// use a virtual clock that moves only when the run loop is told to run for a
// while (RunLoop::runFor).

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

class VirtualClock final : public Clock {
 public:
  // Starts at a fixed, recognisable instant (2026-01-05 09:00:00 UTC) unless told otherwise.
  explicit VirtualClock(double start = 1767603600.0) : now_(start) {}
  double now() const override { return now_; }
  bool isVirtual() const override { return true; }
  // Only the run loop (and tests setting a start) move it; it never goes back.
  void advanceTo(double t) {
    if (t > now_) now_ = t;
  }

 private:
  double now_;
};

}  // namespace base
