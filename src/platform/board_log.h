// The board's log: one line per event a sysop needs to see later (a launch
// that failed and why, a reply packet refused, a damaged message skipped, a
// mark file rebuilt, a null message removed, a write that failed), written
// by the door and by mirlow to BOARD/log/door.log:
//
//   2026-12-24 03:40:12 line 0 Demo Caller: cannot start zmrecv: ...
//
// (local time, the line or "-" for mirlow's own events, the caller or "-",
// what happened). Each line is written whole with one append under an
// exclusive lock, so lines of several line processes never interleave.
// Writing the log never fails its writer: a log that cannot be written is
// passed over.
#pragma once

#include <string>
#include <vector>

namespace qwk {

// The log file of the board in `boardDir`.
std::string BoardLogPath(const std::string& boardDir);

// Appends one event. `line` < 0 and an empty caller are written as "-".
// Control characters in the caller and the event become blanks, so one event
// is always one line. False when it could not be written (nothing else).
bool AppendBoardLog(const std::string& boardDir, int line, const std::string& caller,
                    const std::string& event);

// The last `count` lines of the log (all of them when count is 0); empty
// when there is no log.
std::vector<std::string> ReadBoardLog(const std::string& boardDir, size_t count);

}  // namespace qwk
