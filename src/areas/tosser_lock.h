// The tosser's lock, held while a message is posted into an area. The
// network's tosser (CrashMail) creates a new message at its highest number
// + 1 without looking whether the file exists, truncating whatever is there,
// and its scan rewrites the processor's mark: posting and tossing must never
// run into the same area at once. Where the network's CONFIG.DOG names the
// tosser's flag file (TOSSERLOCK), a poster waits while the tosser holds
// it, then holds it itself, so that the tosser in turn waits for the post.
#pragma once

#include <cstdint>
#include <string>

#include "support/status.h"

namespace qwk {

struct Host;

// How long a poster waits for the tosser, in seconds, before it gives up
// (the post is then not made, and the caller told so).
constexpr int kTosserWaitSeconds = 120;

struct TosserLock {
  std::string path;  // the flag file; "" when none is held
  std::string owner;
  uint64_t fileId = 0;
};

// Takes the tosser's lock `flagPath` ("" or nullptr: the network names none,
// and there is nothing to take). While the tosser holds it, shows
// "Waiting for the tosser to finish.\r" and waits; a flag left by a poster
// that no longer runs is removed (and logged). When the lock could not be
// had: InvalidArgument for a flag that is no full path, IOError when the
// flag cannot be made or the tosser kept it past kTosserWaitSeconds, each
// with what the caller is told and what the log says, for the caller to
// report.
Status TakeTosserLock(Host& host, const char* flagPath, TosserLock* lock);

// Whether the lock taken is still this poster's: the tosser, starting in the
// very moment it was taken, empties the flag and goes on as its owner.
bool TosserLockStillHeld(const TosserLock& lock);

// Gives the lock back (nothing when none is held, or when the tosser has
// taken the flag over).
void ReleaseTosserLock(TosserLock* lock);

}  // namespace qwk
