// A caller's session on one line of the board: takes the line (a given one
// or the first free one), logs the caller on, runs the door in the line's
// own working directory on this terminal, and logs the caller off when the
// door ends (also when the caller hangs up). Shared by every way a caller
// reaches a line (mirlow run, a log-on from elsewhere).
//
// A line is taken while its lock BOARD/line.N.lock is held (by this process
// and by the door); a caller is on at most one line at a time: the log-on
// looks for the caller on the lines in use, under the kernel's exclusive
// section, and fills the line's caller record in that same section.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace qwk::board {

struct LineSessionRequest {
  LinuxPath board;                   // the board's directory
  std::string line;                  // "N", or "any": the first free line
  std::string caller;                // the caller's name
  std::vector<std::string> command;  // the program to run; empty: the door
  // Where a caller from elsewhere connected from (mirlow login); when
  // given, the log-on and the log-off go to the board's log with it.
  std::string from;
};

// Runs the session; the door's exit code, or 1 when the caller could not
// be logged on (the reason on standard error) or not logged off.
int RunLineSession(const LineSessionRequest& request);

}  // namespace qwk::board
