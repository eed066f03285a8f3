// The lock of a line (see line_lock.h).
#include "board/line_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace qwk::board {

LinuxPath LineLockPath(const LinuxPath& boardDir, int line) {
  return LinuxPath(boardDir.str() + "/line." + std::to_string(line) + ".lock");
}

int TakeLineLock(const LinuxPath& boardDir, int line, bool* busy, std::string* error) {
  *busy = false;
  std::string path = LineLockPath(boardDir, line).str();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  // LineInUse and the look for left-over log-offs hold a free line's lock
  // for a moment: a few tries apart tell that from a caller on the line.
  int failure = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    failure = errno;
    if (failure != EWOULDBLOCK) break;
    usleep(10000);
  }
  *busy = failure == EWOULDBLOCK;
  if (!*busy) *error = "cannot lock " + path + ": " + std::strerror(failure);
  close(fd);
  return -1;
}

bool LineInUse(const LinuxPath& boardDir, int line) {
  int fd = open(LineLockPath(boardDir, line).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // never taken
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

int FirstLineInUse(const LinuxPath& boardDir, int lines) {
  for (int line = 0; line < lines; ++line) {
    if (LineInUse(boardDir, line)) return line;
  }
  return -1;
}

}  // namespace qwk::board
