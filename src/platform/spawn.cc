// Starting a program with its exec error reported back (see spawn.h).
#include "platform/spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qwk {

namespace {

[[noreturn]] void ReportAndExit(int statusFd, int e) {
  ssize_t ignored = write(statusFd, &e, sizeof(e));
  (void)ignored;
  _exit(127);
}

}  // namespace

SpawnResult SpawnProgram(char* const argv[], const std::function<int()>& inChild) {
  SpawnResult result;
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) {
    result.failedCall = "pipe";
    result.error = errno;
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.failedCall = "fork";
    result.error = errno;
    close(status[0]);
    close(status[1]);
    return result;
  }
  if (pid == 0) {
    close(status[0]);
    if (inChild) {
      int e = inChild();
      if (e != 0) ReportAndExit(status[1], e);
    }
    // The set-up may mark every descriptor close-on-exec; the status pipe is
    // meant to be (an exec that works closes it).
    execvp(argv[0], argv);
    ReportAndExit(status[1], errno);
  }
  close(status[1]);
  int childErrno = 0;
  ssize_t n;
  while ((n = read(status[0], &childErrno, sizeof(childErrno))) < 0 && errno == EINTR) {
  }
  close(status[0]);
  if (n > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    result.childFailed = true;
    result.error = childErrno;
    return result;
  }
  result.pid = pid;
  return result;
}

}  // namespace qwk
