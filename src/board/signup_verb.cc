// mirlow signup: whether `mirlow login` lets a new caller sign up.
#include <cstdio>

#include "board/board.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

// Both forms end in the same line of output: the setting is read back from the board after any
// change, so what is printed is what the board now holds.
int RunSignup(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  const auto& p = o.positional();
  if (p.empty() || p.size() > 2) return Usage("signup needs BOARD [on|off]");
  // Checked before the board is opened, so a mistyped word changes nothing.
  if (p.size() == 2 && p[1] != "on" && p[1] != "off") return Usage("signup takes on or off");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(p[0]), &error)) return Fail(error);
  if (p.size() == 2 && !board.SetSetting("signup", p[1], &error)) return Fail(error);
  // A board where signup was never set reads as off.
  std::printf("Sign-up of new callers is %s.\n", board.Setting("signup", "off").c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("signup", "BOARD [on|off]",
            "Whether 'mirlow login' lets a name that is no caller's sign up (off until set):\n"
            "the new caller chooses a password (asked twice, without echo) and may read\n"
            "conference 0 and see file library 0, with no echo areas, as 'user add' gives by\n"
            "default. Without on or off, says which it is.",
            RunSignup);

}  // namespace qwk::board
