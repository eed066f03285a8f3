// The lock of a line, BOARD/line.N.lock: an exclusive flock() held for as
// long as a caller is logged on to line N, by mirlow and by the door it
// runs, so the line stays taken while either lives and is free the moment
// both have ended (however they ended).
#pragma once

#include <string>

#include "platform/dos_name.h"

namespace qwk::board {

LinuxPath LineLockPath(const LinuxPath& boardDir, int line);

// Takes line `line`'s lock without waiting (but for a moment, should a look
// at the line be holding it): its descriptor (close-on-exec), or -1 when the
// line is taken (*busy true) or the lock cannot be opened (*busy false, the
// reason in *error).
int TakeLineLock(const LinuxPath& boardDir, int line, bool* busy, std::string* error);

// True while a caller is logged on to the line (its lock is held).
bool LineInUse(const LinuxPath& boardDir, int line);

// The first of the board's `lines` lines a caller is on, or -1: a change
// that would move what a running door numbered at log-on (its conferences,
// its areas) waits until it is -1.
int FirstLineInUse(const LinuxPath& boardDir, int lines);

}  // namespace qwk::board
