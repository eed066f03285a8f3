// The shared open of a data file (see data_file.h).
#include "areas/data_file.h"

#include <time.h>

#include <chrono>

namespace qwk {

namespace {

// Another task keeps a data file locked only for one read or write, a few
// milliseconds: the door tries again soon, and gives up only after as long
// as six half-second pauses took.
constexpr int64_t kUnlockLimitMilliseconds = 3000;
constexpr long kRetryMilliseconds = 10;

void SleepMilliseconds(long ms) {
  struct timespec ts {0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

FILE* OpenDataFile(Dos& dos, Host& host, const char* path, const char* access, DosShare share, int* lastError) {
  int unused = kDosOk;
  int& error = lastError ? *lastError : unused;
  using Steady = std::chrono::steady_clock;
  Steady::time_point started{};
  int64_t startedOnClock = 0;
  for (bool waiting = false;; waiting = true) {
    error = kDosOk;
    FILE* f = dos.Open(path, access, share, &error);
    if (f) return f;
    if (error != kDosAccessDenied) return nullptr;
    if (!waiting) {
      PrintText(host, "Waiting for data file to unlock.\r");
      started = Steady::now();
      startedOnClock = dos.Now();
    } else {
      // The limit is kept on the real clock and on the door's clock (which
      // a test moves at each Yield), whichever is reached first.
      int64_t waited = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started).count();
      if (waited >= kUnlockLimitMilliseconds || (dos.Now() - startedOnClock) * 1000 >= kUnlockLimitMilliseconds) {
        return nullptr;
      }
    }
    Yield(host);  // the kernel's own work goes on meanwhile
    SleepMilliseconds(kRetryMilliseconds);
  }
}

}  // namespace qwk
