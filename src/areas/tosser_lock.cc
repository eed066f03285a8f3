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
constexpr uint16_t kPausePerSecond = 4;  // 250 ms a Pause unit

// The process named by a flag of ours; 0 when the flag is not ours (the
// tosser's own flag is empty).
int OwnerProcess(const std::string& owner) {
  size_t lead = std::strlen(kOwnerLead);
  if (owner.compare(0, lead, kOwnerLead) != 0) return 0;
  return std::atoi(owner.c_str() + lead);
}

}  // namespace

bool TakeTosserLock(Host& host, const char* flagPath, TosserLock* lock) {
  *lock = TosserLock{};
  if (flagPath == nullptr || flagPath[0] == '\0') return true;
  if (flagPath[0] != '/') {
    PrintFormatted(host, "\r\nThe tosser's lock %s is not a full path; nothing is posted.\r\n", flagPath);
    LogEvent(host, "TOSSERLOCK %s is not an absolute path", flagPath);
    return false;
  }
  std::string owner = StringPrintf("%s%d\n", kOwnerLead, CurrentProcessId());
  bool told = false;
  for (int waited = 0;;) {
    uint64_t fileId = 0;
    FlagClaim claim = ClaimFlagFile(flagPath, owner, &fileId);
    if (claim == FlagClaim::Taken) {
      lock->path = flagPath;
      lock->owner = owner;
      lock->fileId = fileId;
      return true;
    }
    if (claim == FlagClaim::Failed) {
      PrintFormatted(host, "\r\nCould not take the tosser's lock %s\r\n", flagPath);
      LogEvent(host, "cannot make the tosser's flag %s", flagPath);
      return false;
    }
    std::string holder;
    uint64_t heldId = 0;
    if (ReadFlagFile(flagPath, &holder, &heldId)) {
      int pid = OwnerProcess(holder);
      // Left by a poster that was stopped while it posted.
      if (pid != 0 && !ProcessRuns(pid) && RemoveFlagFileIfUnchanged(flagPath, heldId, holder)) {
        LogEvent(host, "stale tosser flag %s of process %d removed", flagPath, pid);
        continue;
      }
    } else {
      continue;  // gone meanwhile: try again at once
    }
    if (waited >= kTosserWaitSeconds) {
      PrintFormatted(host, "\r\nThe tosser kept the area busy; nothing is posted.\r\n");
      LogEvent(host, "tosser's flag %s held for %d seconds", flagPath, waited);
      return false;
    }
    if (!told) PrintText(host, "Waiting for the tosser to finish.\r");
    told = true;
    Pause(host, kPausePerSecond);
    ++waited;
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
