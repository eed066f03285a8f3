// Running the real programs in end-to-end tests: on a pseudo-terminal, as a
// caller's line, or with plain pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace qwk::test {

inline std::string Bin(const std::string& program) { return std::string(QWK_BIN_DIR) + "/" + program; }

// True when an executable `name` is on PATH (a peer such as lrzsz).
inline bool HaveProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "";
  for (size_t start = 0; start <= p.size();) {
    size_t colon = p.find(':', start);
    if (colon == std::string::npos) colon = p.size();
    std::string dir = p.substr(start, colon - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// A program whose standard input and output are one terminal (pty = true)
// or two pipes; with `withErrors` its standard error goes into the output
// pipe too.
class Process {
 public:
  Process(std::vector<std::string> argv, bool pty = true, bool withErrors = false) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (pty) {
      pid_ = forkpty(&out_, nullptr, nullptr, nullptr);
      if (pid_ == 0) {
        execv(args[0], args.data());
        _exit(127);
      }
      in_ = out_;
    } else {
      int toChild[2], fromChild[2];
      if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
      pid_ = fork();
      if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (withErrors) dup2(fromChild[1], 2);
        close(toChild[1]);
        close(fromChild[0]);
        execv(args[0], args.data());
        _exit(127);
      }
      close(toChild[0]);
      close(fromChild[1]);
      in_ = toChild[1];
      out_ = fromChild[0];
    }
    OpenEndHandle();
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (out_ >= 0) close(out_);
    if (pidfd_ >= 0) close(pidfd_);
  }

  // Reads what the program shows until `text` appears; false after the time.
  bool WaitFor(const std::string& text, int seconds = 10) { return WaitFrom(text, 0, seconds) != std::string::npos; }

  // Reads what the program shows until `text` appears at or after position
  // `from` of the output; where it begins, or npos after the time (0: only
  // what has come) or once the program has ended without showing it.
  size_t WaitFrom(const std::string& text, size_t from, int seconds = 10) {
    size_t at = std::string::npos;
    WaitForAny({text}, from, seconds, &at);
    return at;
  }

  // Reads until one of `texts` appears at or after `from`: the index of the
  // one that appears first (its position in *at), or -1 as WaitFrom.
  int WaitForAny(const std::vector<std::string>& texts, size_t from, int seconds = 10, size_t* at = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int first = -1;
      size_t where = std::string::npos;
      for (size_t i = 0; i < texts.size(); ++i) {
        size_t found = output.find(texts[i], from);
        if (found < where) {
          where = found;
          first = static_cast<int>(i);
        }
      }
      int left = MillisecondsUntil(deadline);
      if (first >= 0 || (!ReadSome(left) && (left == 0 || exited_ || ended_))) {
        if (at) *at = where;
        if (first >= 0 || left == 0 || exited_ || ended_) return first;
      }
    }
  }

  void Send(const std::string& keys) {
    if (in_ >= 0 && write(in_, keys.data(), keys.size()) < 0) {
    }
  }

  // Closes the caller's side of the line (a hang-up on a terminal).
  void CloseInput() {
    if (in_ >= 0) {
      if (in_ != out_) close(in_);
      in_ = -1;
    }
  }
  void HangUp() {
    CloseInput();
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // The test's end of the program's terminal (or of its output pipe), for
  // a peer program that talks to it directly.
  int LineFd() const { return out_; }

  // The exit code, or -1 when the program has not ended within the time.
  int Wait(int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!exited_) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        exited_ = true;
        if (r == pid_) code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        while (ReadSome(0)) {
        }
        break;
      }
      int left = MillisecondsUntil(deadline);
      if (left == 0) {
        while (ReadSome(0)) {
        }
        return -1;
      }
      // Woken by output or by the end, whichever comes first.
      struct pollfd p[2];
      nfds_t n = 0;
      bool reading = out_ >= 0 && !eof_;
      if (reading) p[n++] = {out_, POLLIN, 0};
      if (pidfd_ >= 0) p[n++] = {pidfd_, POLLIN, 0};
      int wait = pidfd_ >= 0 ? left : std::min(left, 20);
      if (n == 0) {
        usleep(static_cast<useconds_t>(wait) * 1000);
      } else if (poll(p, n, wait) > 0 && reading && p[0].revents != 0) {
        ReadSome(0);
      }
    }
    return code_;
  }

  pid_t pid() const { return pid_; }

  std::string output;
  // Leave NUL bytes out of `output`, as a terminal shows nothing for them.
  bool dropNul = false;

 private:
  static int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 24 * 3600 * 1000));
  }

  // A handle that becomes readable when the program ends (-1 where the
  // kernel has none: then its end is looked for every 20 ms).
  void OpenEndHandle() {
#ifdef SYS_pidfd_open
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
  }

  // Waits up to `ms` for the program to end, after its output has.
  void AwaitEnd(int ms) {
    if (!ended_ && pid_ > 0) {
      siginfo_t info{};
      auto ended = [&] {
        info = {};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
      };
      if (!ended()) {
        struct pollfd p {pidfd_, POLLIN, 0};
        if (pidfd_ < 0 || poll(&p, 1, ms) < 0) usleep(static_cast<useconds_t>(std::min(ms, 20)) * 1000);
      }
      ended_ = ended();
    }
  }

  // Reads what has come, waiting up to `ms` for it; false when nothing
  // came (at once when the output has ended and so has the program).
  bool ReadSome(int ms) {
    if (out_ < 0 || eof_) {
      if (out_ < 0) {
        usleep(static_cast<useconds_t>(ms) * 1000);
      } else {
        AwaitEnd(ms);
      }
      return false;
    }
    struct pollfd p {out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      // Nothing more will come: the program's side of the line is closed.
      eof_ = true;
      AwaitEnd(0);
      return false;
    }
    size_t at = output.size();
    output.append(buf, static_cast<size_t>(n));
    if (dropNul) output.erase(std::remove(output.begin() + static_cast<std::ptrdiff_t>(at), output.end(), '\0'), output.end());
    return true;
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  bool ended_ = false;  // the program has ended (not yet reaped)
  bool eof_ = false;    // its output has ended
  int code_ = -1;
};

// Runs a program to its end with its output collected (stdin empty).
inline int RunProgram(std::vector<std::string> argv, std::string* output = nullptr, int seconds = 30) {
  Process p(std::move(argv), false);
  p.CloseInput();
  int code = p.Wait(seconds);
  if (output) *output = p.output;
  return code;
}

}  // namespace qwk::test
