// The shared open of a data file (see data_file.h).
#include "areas/data_file.h"

namespace qwk {

namespace {

// Another task keeps a data file locked only for one read or write, a few
// milliseconds: the door tries again soon, and gives up only after as long
// as six half-second pauses took.
constexpr int64_t kUnlockLimitSeconds = 3;
// Each try waits one Yield (on the board's kernel at most ~20 ms, less
// when the line has something): the tries are counted too, so that a line
// busy with input never makes the wait spin.
constexpr int kUnlockTries = 300;

// Tries `open` until it gives a file or fails for another reason than a
// lock held elsewhere, waiting as data_file.h says.
template <typename OpenOnce>
Status OpenWaiting(Dos& dos, Host& host, OpenOnce open) {
  int64_t startedOnClock = 0;
  for (int tries = 0;; ++tries) {
    Status opened = open();
    if (!opened.IsAccessDenied()) return opened;
    if (tries == 0) {
      PrintText(host, "Waiting for data file to unlock.\r");
      startedOnClock = dos.Now();
    } else if (dos.Now() - startedOnClock >= kUnlockLimitSeconds || tries >= kUnlockTries) {
      // The limit is kept on the door's clock (the platform's, which a
      // test moves at each Yield).
      return opened;
    }
    Yield(host);  // a short wait; the kernel's own work goes on meanwhile
  }
}

}  // namespace

Status OpenDataFile(Dos& dos, Host& host, const char* path, const char* access, DosShare share, FILE** file) {
  return OpenWaiting(dos, host, [&] { return dos.Open(DosName(path), access, share, file); });
}

Status OpenDataFileIn(DosDirectory& directory, Dos& dos, Host& host, const std::string& name, DosShare share,
                      std::unique_ptr<DosReader>* reader) {
  return OpenWaiting(dos, host, [&] { return directory.Open(name, share, reader); });
}

}  // namespace qwk
