// mirlow who: the board's lines, each free or with its caller and the time
// the caller logged on (from the caller record in the shared records).
#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/line_lock.h"
#include "board/verbs.h"
#include "platform/caller_record.h"
#include "platform/kernel_layouts.h"
#include "platform/shared_memory.h"
#include "support/door_date.h"
#include "support/le.h"

namespace qwk::board {

namespace {

int RunWho(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("who needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  SharedMemory shared;
  if (!shared.Open(board.Path("shared.mem").str(), &error)) return Fail(error);
  for (int line = 0; line < shared.lines(); ++line) {
    // A record on a free line is a log-off left over, not a caller.
    if (!LineInUse(board.dir(), line)) {
      std::printf("line %d  free\n", line);
      continue;
    }
    const CallerRecord record(shared.UserRecord(line));
    const std::string name = record.name();
    DoorDate since;
    since.dayNumber = record.date();
    since.packedTime = record.time();
    if (name.empty() || since.dayNumber == 0) {
      std::printf("line %d  in use, logging on\n", line);
      continue;
    }
    struct tm unused {};
    DoorDateFromStored(unused, since);
    std::printf("line %d  %s, since %04d-%02d-%02d %02d:%02d\n", line, name.c_str(), since.year, since.month, since.day,
                since.hour, since.minute);
  }
  return 0;
}

}  // namespace

MIRLOW_VERB("who", "BOARD",
            "Lists the board's lines: each free, or the caller logged on to it and since\n"
            "when (local time, to the minute).",
            RunWho);

}  // namespace qwk::board
