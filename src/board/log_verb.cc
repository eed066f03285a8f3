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
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 1) return Fail("log needs BOARD");
  size_t count = 0;
  if (o.Has("--tail")) {
    std::string v = o.Get("--tail");
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos || std::stoul(v) == 0) {
      return Fail("--tail needs a number of lines, at least 1");
    }
    count = std::stoul(v);
  }
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  for (const std::string& line : ReadBoardLog(board.dir(), count)) std::printf("%s\n", line.c_str());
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
