// Running the real programs in end-to-end tests: on a pseudo-terminal, as a
// caller's line, or with plain pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (out_ >= 0) close(out_);
  }

  // Reads what the program shows until `text` appears; false after the time.
  bool WaitFor(const std::string& text, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output.find(text) == std::string::npos) {
      if (!ReadSome(seconds > 0 ? 50 : 0) && (exited_ || ended_)) return output.find(text) != std::string::npos;
      if (std::chrono::steady_clock::now() > deadline) return output.find(text) != std::string::npos;
    }
    return true;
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
      ReadSome(20);
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        while (ReadSome(0)) {
        }
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
    }
    return code_;
  }

  pid_t pid() const { return pid_; }

  std::string output;

 private:
  bool ReadSome(int ms) {
    if (out_ < 0) {
      usleep(ms * 1000);
      return false;
    }
    struct pollfd p {out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n <= 0) {
      // Nothing more will come once the program has ended.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        ended_ = true;
      }
      if (!ended_) usleep(ms * 1000);
      return false;
    }
    output.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  bool ended_ = false;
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
