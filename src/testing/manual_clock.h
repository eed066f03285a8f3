// A clock for tests: it stands where it was set and moves only when told.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qwk {

class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t start = 0) : now_(start) {}
  int64_t Now() override { return now_; }
  void Set(int64_t seconds) { now_ = seconds; }
  void Advance(int64_t seconds) { now_ += seconds; }

 private:
  int64_t now_;
};

}  // namespace qwk
