// A caller's session on a line of the board (line_session.cc): the line's
// lock, the log-on, the door on this terminal, the log-off.
#pragma once

#include <string>
#include <vector>

namespace qwk {
class SharedMemory;
}

namespace qwk::board {

class Board;

// BOARD/line.N.lock: held while a caller is logged on to line N.
std::string LockPath(const std::string& boardDir, int line);

// Takes line `line` of the board in `boardDir` (absolute): its lock's
// descriptor, or -1 with the reason (the line is in use, or the lock cannot
// be opened).
int TakeLine(const std::string& boardDir, int line, std::string* error);

// Logs the caller `callerName` on to line `line`, whose lock `lock`
// (TakeLine) this takes over and frees at the end, runs `command` there
// (empty: qwkdoor in the board's door directory) on this terminal and logs
// the caller off when it ends or the caller hangs up. Returns the door's
// exit code; a failure before the door starts is told on standard error
// and returns 1.
int RunDoorOnLine(Board& board, SharedMemory& shared, const std::string& boardDir, int line, int lock,
                  const std::string& callerName, std::vector<std::string> command);

}  // namespace qwk::board
