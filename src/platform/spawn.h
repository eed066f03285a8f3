// Starting a program in a child process so that a failure to run it is told
// apart from the program's own exit: the child reports the errno of a failed
// set-up or exec through a close-on-exec pipe, which an exec that worked
// closes with nothing written.
#pragma once

#include <sys/types.h>

#include <functional>

namespace qwk {

struct SpawnResult {
  pid_t pid = -1;                  // the running program, when started
  const char* failedCall = nullptr;  // "pipe" or "fork" when no child was made
  bool childFailed = false;        // the child's set-up or exec failed (child reaped)
  int error = 0;                   // errno of the failed call or of the child
  bool Started() const { return pid > 0; }
};

// Forks; the child runs `inChild` (redirections, directory; returns 0 or an
// errno that stops it) and then execvp(argv[0], argv). Returns once the exec
// has worked or failed.
SpawnResult SpawnProgram(char* const argv[], const std::function<int()>& inChild);

}  // namespace qwk
