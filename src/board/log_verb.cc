// mirlow log: shows the board's log (platform/board_log.h), what the door
// and mirlow recorded for the sysop.
#include <cstdio>

#include "board/board.h"
#include "board/verbs.h"
#include "platform/board_log.h"

namespace qwk::board {

namespace {

int RunLog(const Args& args) {
  Options o(args, {}, {"--tail"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("log needs BOARD");
  // Stays 0 unless --tail is given; the range below starts at 1, so a typed 0 is refused and
  // cannot be mistaken for "no limit asked for".
  long long count = 0;
  if (!o.Number("--tail", 1, 999999999, &count)) return Usage(o.error());
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  const std::vector<std::string> lines = ReadBoardLog(board.dir().str(), static_cast<size_t>(count));
  // An empty log is not a failure: the notice goes to standard output, the loop below prints
  // nothing, and the exit code is still 0.
  if (lines.empty()) std::printf("The log of %s is empty: nothing has happened that a sysop needs to see.\n", board.dir().c_str());
  // Printed through "%s" because entries carry callers' names and error texts, where a percent
  // sign must not act as a format.
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("log", "BOARD [--tail N]",
            "Shows the board's log (BOARD/log/door.log): one line per event a sysop needs to\n"
            "see later (a launch that failed and why, a refused reply packet, a rebuilt mark\n"
            "file, a removed null message, a write that failed), with its time, line and\n"
            "caller. With --tail only the last N lines.",
            RunLog);

}  // namespace qwk::board
