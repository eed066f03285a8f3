// mirlow run: logs a caller on to a line of the board, starts the door there
// on this terminal, and logs the caller off when the door ends (also when the
// caller hangs up), writing back what the door changed in the caller record
// (board/line_session.h).
#include "board/line_session.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

int RunRun(const Args& args) {
  Options o(args, {}, {"--line", "--user"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1 || !o.Has("--line") || !o.Has("--user")) {
    return Usage("run needs BOARD, --line N (or --line any) and --user NAME");
  }
  long long number = 0;
  if (o.Get("--line") != "any" && !ParseWholeNumber(o.Get("--line"), 0, 999, &number)) {
    return Usage("--line takes a line number (from 0) or any, not '" + o.Get("--line") + "'");
  }
  LineSessionRequest request;
  request.board = LinuxPath(o.positional()[0]);
  request.line = o.Get("--line");
  request.caller = o.Get("--user");
  request.command = o.rest();
  return RunLineSession(request);
}

}  // namespace

MIRLOW_VERB("run", "BOARD --line N|any --user NAME [-- COMMAND ARGS...]",
            "Logs the caller NAME on to line N of the board (with \"any\", the first free\n"
            "line, or \"All N lines are busy; try again later.\" and exit code 1), runs the\n"
            "door on this terminal (default: qwkdoor in the line's working directory\n"
            "BOARD/door.N, with \".\", that directory, as its argument) and logs the caller\n"
            "off when it ends, writing back the pointers the door moved. A caller already on\n"
            "another line is refused. Exits with the door's exit code.",
            RunRun);

}  // namespace qwk::board
