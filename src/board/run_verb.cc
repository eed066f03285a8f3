// mirlow run: a caller's session on a line chosen by the sysop, on this
// terminal (line_session.h).
#include <limits.h>
#include <stdlib.h>

#include "board/board.h"
#include "board/line_session.h"
#include "board/verbs.h"
#include "platform/shared_memory.h"

namespace qwk::board {

namespace {

int RunRun(const Args& args) {
  Options o(args);
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 1 || !o.Has("--line") || !o.Has("--user")) {
    return Fail("run needs BOARD, --line N and --user NAME");
  }
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  char real[PATH_MAX];
  if (!realpath(board.dir().c_str(), real)) return Fail("cannot resolve " + board.dir());
  const std::string boardDir = real;

  SharedMemory shared;
  if (!shared.Open(board.Path("shared.mem"), &error)) return Fail(error);
  std::string lineText = o.Get("--line");
  if (lineText.empty() || lineText.size() > 3 || lineText.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(lineText) >= shared.lines()) {
    return Fail("line " + lineText + " is out of range: the board has lines 0 to " +
                std::to_string(shared.lines() - 1));
  }
  const int line = std::stoi(lineText);

  // The line is ours while we hold its lock; a second log-on fails at once.
  int lock = TakeLine(boardDir, line, &error);
  if (lock < 0) return Fail(error);
  return RunDoorOnLine(board, shared, boardDir, line, lock, o.Get("--user"), o.rest());
}

}  // namespace

MIRLOW_VERB("run", "BOARD --line N --user NAME [-- COMMAND ARGS...]",
            "Logs the caller NAME on to line N of the board, runs the door on this terminal\n"
            "(default: qwkdoor in the board's door directory, with \".\", that directory, as\n"
            "its argument) and logs the caller off when it ends, writing back the pointers the\n"
            "door moved. Exits with the door's exit code.",
            RunRun);

}  // namespace qwk::board
