// Runs a piece of a test on a file system of its own: a small tmpfs (to
// fill the disk) or a read-only view of a directory, each in a private mount
// namespace of a child process, so nothing is left mounted and the machine's
// own mounts are never touched. This needs the right to mount (root, or a
// user namespace); where it is missing the piece is reported as not run.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qwk::test {

// The exit code of a piece that could not be set up (no right to mount).
constexpr int kNoMount = 77;

namespace detail {
inline int RunInChild(const std::function<bool()>& mountIt, const std::function<int()>& piece) {
  pid_t pid = fork();
  if (pid < 0) return kNoMount;
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !mountIt()) {
      _exit(kNoMount);
    }
    _exit(piece());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace detail

// Mounts a tmpfs of `kilobytes` at the existing directory `at` and runs
// `piece` there; returns its exit code (kNoMount when it could not be set up).
inline int OnSmallDisk(const std::string& at, int kilobytes, const std::function<int()>& piece) {
  return detail::RunInChild(
      [&] {
        std::string options = "size=" + std::to_string(kilobytes) + "k";
        return mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
      },
      piece);
}

// Makes `dir` read-only (for root too: a read-only bind mount over it) and
// runs `piece`; returns its exit code (kNoMount when it could not be set up).
inline int OnReadOnlyDirectory(const std::string& dir, const std::function<int()>& piece) {
  return detail::RunInChild(
      [&] {
        return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      },
      piece);
}

}  // namespace qwk::test
