// The clock the door reads. Only the platform tells the time, so that a test
// can move it: SystemClock reads the real one, a test sets its own
// (testing/manual_clock.h).
#pragma once

#include <cstdint>
#include <ctime>

namespace qwk {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1 January 1970.
  virtual int64_t Now() = 0;
  // The local calendar time of a moment (the board's time zone).
  static struct tm Local(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm out {};
    localtime_r(&t, &out);
    return out;
  }
};

class SystemClock : public Clock {
 public:
  int64_t Now() override { return static_cast<int64_t>(time(nullptr)); }
};

}  // namespace qwk
