// The shared open of a data file (see data_file.h).
#include "areas/data_file.h"

namespace qwk {

namespace {

constexpr int kOpenAttempts = 6;
constexpr uint16_t kUnlockPause = 2;

}  // namespace

FILE* OpenDataFile(Dos& dos, Host& host, const char* path, const char* access, DosShare share, int* lastError) {
  int unused = kDosOk;
  int& error = lastError ? *lastError : unused;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    error = kDosOk;
    FILE* f = dos.Open(path, access, share, &error);
    if (f) return f;
    if (error != kDosAccessDenied) return nullptr;
    PrintText(host, "Waiting for data file to unlock.\r");
    Pause(host, kUnlockPause);
  }
  return nullptr;
}

}  // namespace qwk
