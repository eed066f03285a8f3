// Killing the door at an exact point: a program run on a pseudo-terminal
// under ptrace, following its children, and a caller script typed into it.
// In the process running the door (the one whose program is `target`), every
// system call that changes a file is a kill point: an open for writing or
// creating, a write to a file (not to the terminal), a rename, link, unlink,
// truncate, fsync, mkdir and a lock (flock). Run with killAt = N, the door
// gets SIGKILL as it enters the Nth such call, before the call is made; with
// killAt = 0 it runs to its end and the points are only counted.
//
// The rest of the process tree (mirlow run, which logs the caller off when
// the door has ended) runs on untouched.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qwk::test {

struct ScriptStep {
  std::string waitFor;  // text the door shows before the keys are sent
  std::string keys;     // "" with hangUp: close the line instead
  bool hangUp = false;
};

struct KillRun {
  int points = 0;           // kill points the door reached (up to the kill)
  bool killed = false;      // the door was killed at killAt
  std::string pointName;    // the call it was killed at ("rename", ...)
  int rootStatus = -1;      // exit code of the program started (mirlow run)
  int doorStatus = -1;      // exit code of the door, 128+signal when killed
  bool scriptDone = false;  // every step of the script was reached
  int stepsDone = 0;        // the steps whose keys were sent
  std::string output;
};

namespace syscall_killer {

// The kill-point name of a system call entry, or nullptr when it changes no
// file. `pid` and the arguments tell a write to a file from one to the line.
inline const char* KillPoint(pid_t pid, uint64_t nr, const uint64_t* args) {
  // A file, not the line (a terminal), a pipe or a socket, wherever it is
  // (a scratch board may be under /dev/shm).
  auto writesFile = [&](uint64_t fd) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/%d/fd/%d", pid, static_cast<int>(fd));
    struct stat st {};
    return stat(link, &st) == 0 && S_ISREG(st.st_mode);
  };
  auto opensForWriting = [](uint64_t flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; };
  switch (nr) {
    case SYS_open: return opensForWriting(args[1]) ? "open" : nullptr;
    case SYS_openat: return opensForWriting(args[2]) ? "open" : nullptr;
    case SYS_creat: return "open";
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2: return writesFile(args[0]) ? "write" : nullptr;
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2: return "rename";
    case SYS_link:
    case SYS_linkat: return "link";
    case SYS_unlink:
    case SYS_unlinkat: return "unlink";
    case SYS_truncate:
    case SYS_ftruncate: return "truncate";
    case SYS_fsync:
    case SYS_fdatasync: return "fsync";
    case SYS_mkdir:
    case SYS_mkdirat: return "mkdir";
    case SYS_flock: return "lock";
    default: return nullptr;
  }
}

inline bool RunsTarget(pid_t pid, const std::string& target) {
  char link[64], exe[512];
  std::snprintf(link, sizeof(link), "/proc/%d/exe", pid);
  ssize_t n = readlink(link, exe, sizeof(exe) - 1);
  if (n <= 0) return false;
  exe[n] = '\0';
  std::string path(exe);
  return path.size() >= target.size() + 1 && path.compare(path.size() - target.size() - 1, std::string::npos,
                                                          "/" + target) == 0;
}

}  // namespace syscall_killer

// Runs `argv` on a pty with the caller `script`, killing the process of
// program `target` at kill point `killAt` (0 = never). Gives up after
// `seconds` (the whole tree is killed then).
inline KillRun RunAndKill(std::vector<std::string> argv, const std::string& target,
                          const std::vector<ScriptStep>& script, int killAt, int seconds = 60) {
  using namespace syscall_killer;
  KillRun run;
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int master = -1;
  pid_t root = forkpty(&master, nullptr, nullptr, nullptr);
  if (root < 0) return run;
  if (root == 0) {
    // LeakSanitizer stops the world with ptrace at exit, which a traced
    // process cannot: in a sanitizer build the traced programs leave leak
    // checking to the other tests.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append("detect_leaks=0").c_str(), 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(args[0], args.data());
    _exit(127);
  }

  // The tracer sleeps until a traced process stops or ends (a SIGCHLD), not
  // for a fixed time between looks: SIGCHLD is blocked here, and so in the
  // caller's thread started below, and taken with sigtimedwait. (After the
  // fork: the door keeps its own mask.)
  sigset_t childEvents, savedMask;
  sigemptyset(&childEvents);
  sigaddset(&childEvents, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &childEvents, &savedMask);

  // The caller: reads the line and types the script, on its own thread (the
  // tracer must stay the thread that forked).
  std::mutex lock;
  std::string output;
  std::atomic<bool> stop{false};
  std::atomic<bool> scriptDone{false};
  std::atomic<int> stepsDone{0};
  std::thread caller([&] {
    size_t step = 0, from = 0;
    bool open = true;
    while (!stop) {
      if (step < script.size() && open) {
        std::lock_guard<std::mutex> g(lock);
        size_t at = output.find(script[step].waitFor, from);
        if (at != std::string::npos) {
          from = at + script[step].waitFor.size();
          if (script[step].hangUp) {
            open = false;
          } else if (write(master, script[step].keys.data(), script[step].keys.size()) < 0) {
          }
          stepsDone = static_cast<int>(++step);
          if (step == script.size()) scriptDone = true;
        }
      }
      struct pollfd p {master, POLLIN, 0};
      if (!open) {
        // A hang-up: the line goes away; the door sees its end.
        close(master);
        master = -1;
        break;
      }
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof(buf));
        if (n > 0) {
          std::lock_guard<std::mutex> g(lock);
          output.append(buf, static_cast<size_t>(n));
        } else {
          usleep(20000);
        }
      }
    }
  });

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::map<pid_t, bool> isTarget;
  // Processes whose exec was seen: the program they run decided whether
  // they are the target, and the event of their creation, which waitpid may
  // give only after it, must not decide it again.
  std::map<pid_t, bool> execSeen;
  int status = 0;
  waitpid(root, &status, 0);  // the SIGSTOP before exec
  ptrace(PTRACE_SETOPTIONS, root, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
             PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, root, nullptr, nullptr);
  bool timedOut = false;
  for (;;) {
    pid_t pid = waitpid(-1, &status, __WALL | WNOHANG);
    if (pid == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        timedOut = true;
        kill(root, SIGKILL);
        for (auto& [p, t] : isTarget) kill(p, SIGKILL);
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      }
      struct timespec wait {0, 50 * 1000 * 1000};
      sigtimedwait(&childEvents, nullptr, &wait);
      continue;
    }
    if (pid < 0) break;  // no traced process left
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (isTarget[pid]) run.doorStatus = code;
      if (pid == root) run.rootStatus = code;
      execSeen.erase(pid);  // its number may be given to another process
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    int sig = WSTOPSIG(status);
    int event = status >> 16;
    int deliver = 0;
    if (event == PTRACE_EVENT_EXEC) {
      isTarget[pid] = RunsTarget(pid, target);
      execSeen[pid] = true;
    } else if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
      unsigned long child = 0;
      ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &child);
      // A thread of the door is the door; a forked child runs its own
      // program. The child may have stopped, been let go and reached its
      // exec before its parent's event is taken here.
      const pid_t created = static_cast<pid_t>(child);
      if (!execSeen[created]) isTarget[created] = event == PTRACE_EVENT_CLONE && isTarget[pid];
    } else if (sig == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info {};
      if (isTarget[pid] && !run.killed &&
          ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof(info)), &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        uint64_t callArgs[6];
        for (int i = 0; i < 6; ++i) callArgs[i] = info.entry.args[i];
        if (const char* point = KillPoint(pid, info.entry.nr, callArgs)) {
          ++run.points;
          if (killAt > 0 && run.points == killAt) {
            run.killed = true;
            run.pointName = point;
            kill(pid, SIGKILL);
          }
        }
      }
    } else if (sig != SIGTRAP && sig != SIGSTOP) {
      deliver = sig;
    } else if (sig == SIGSTOP && event == 0) {
      deliver = 0;  // the stop of a new child
    }
    ptrace(isTarget[pid] ? PTRACE_SYSCALL : PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(deliver));
  }
  stop = true;
  caller.join();
  // A SIGCHLD still pending is taken before the mask is given back.
  struct timespec none {0, 0};
  while (sigtimedwait(&childEvents, nullptr, &none) == SIGCHLD) {
  }
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  if (master >= 0) close(master);
  run.scriptDone = scriptDone;
  run.stepsDone = stepsDone;
  run.output = output;
  if (timedOut) run.rootStatus = -2;
  return run;
}

}  // namespace qwk::test
