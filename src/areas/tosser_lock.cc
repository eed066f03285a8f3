// The tosser's lock (see tosser_lock.h).
#include "areas/tosser_lock.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "platform/flag_file.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr char kOwnerLead[] = "MirlowQWK post, process ";
constexpr int kPausePerSecond = 4;  // 250 ms a Pause unit
// Another poster holds the flag only for the moment of its write: the first
// tries come after one Yield each (a few milliseconds on the board's
// kernel). A flag still there after them is the tosser's, held for its
// whole run: then once a Pause (250 ms).
constexpr int kQuickTries = 25;

// The process named by a flag of ours; 0 when the flag is not ours (the
// tosser's own flag is empty).
int OwnerProcess(const std::string& owner) {
  size_t lead = std::strlen(kOwnerLead);
  if (owner.compare(0, lead, kOwnerLead) != 0) return 0;
  return std::atoi(owner.c_str() + lead);
}

}  // namespace

Status TakeTosserLock(Host& host, const char* flagPath, TosserLock* lock) {
  *lock = TosserLock{};
  if (flagPath == nullptr || flagPath[0] == '\0') return Status::OK();
  if (flagPath[0] != '/') {
    return Status::InvalidArgument(
        StringPrintf("TOSSERLOCK %s is not an absolute path", flagPath),
        StringPrintf("\r\nThe tosser's lock %s is not a full path; nothing is posted.\r\n", flagPath));
  }
  std::string owner = StringPrintf("%s%d\n", kOwnerLead, CurrentProcessId());
  bool told = false;
  int tries = 0, pauses = 0;
  int64_t startedOnClock = 0;
  for (;;) {
    uint64_t fileId = 0;
    FlagClaim claim = ClaimFlagFile(flagPath, owner, &fileId);
    if (claim == FlagClaim::Taken) {
      lock->path = flagPath;
      lock->owner = owner;
      lock->fileId = fileId;
      return Status::OK();
    }
    if (claim == FlagClaim::Failed) {
      return Status::IOError(StringPrintf("cannot make the tosser's flag %s", flagPath),
                             StringPrintf("\r\nCould not take the tosser's lock %s\r\n", flagPath));
    }
    std::string holder;
    uint64_t heldId = 0;
    int pid = 0;
    if (ReadFlagFile(flagPath, &holder, &heldId)) {
      pid = OwnerProcess(holder);
      // Left by a poster that was stopped while it posted.
      if (pid != 0 && !ProcessRuns(pid) && RemoveFlagFileIfUnchanged(flagPath, heldId, holder)) {
        LogEvent(host, "stale tosser flag %s of process %d removed", flagPath, pid);
        continue;
      }
    } else {
      continue;  // gone meanwhile: try again at once
    }
    // The limit on the door's clock, and in pauses (a kernel whose clock
    // does not move while it pauses still gives up).
    int64_t waited = tries == 0 ? 0 : host.dos->Now() - startedOnClock;
    if (tries == 0) startedOnClock = host.dos->Now();
    if (waited >= kTosserWaitSeconds || pauses >= kTosserWaitSeconds * kPausePerSecond) {
      int seconds = static_cast<int>(waited > pauses / kPausePerSecond ? waited : pauses / kPausePerSecond);
      return Status::IOError(StringPrintf("tosser's flag %s held for %d seconds", flagPath, seconds),
                             "\r\nThe tosser kept the area busy; nothing is posted.\r\n");
    }
    // Said when the tosser holds it, or a poster longer than a write takes.
    if (!told && (pid == 0 || tries >= kQuickTries)) {
      PrintText(host, "Waiting for the tosser to finish.\r");
      told = true;
    }
    if (tries++ < kQuickTries) {
      Yield(host);
    } else {
      Pause(host, 1);
      ++pauses;
    }
  }
}

bool TosserLockStillHeld(const TosserLock& lock) {
  if (lock.path.empty()) return true;
  std::string owner;
  uint64_t fileId = 0;
  return ReadFlagFile(lock.path, &owner, &fileId) && fileId == lock.fileId && owner == lock.owner;
}

void ReleaseTosserLock(TosserLock* lock) {
  if (!lock->path.empty()) RemoveFlagFileIfUnchanged(lock->path, lock->fileId, lock->owner);
  *lock = TosserLock{};
}

}  // namespace qwk
