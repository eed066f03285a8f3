// What every benchmark of bench/ shares. All of them are one program,
// `qwkbench` (Google Benchmark; `make bench` runs it), and a goal is measured
// side by side with its anchor, the plain work underneath it, in the same
// iteration: ReportGoal puts the door's time, the anchor's and their ratio
// beside the goal, so that one run shows every figure on one line each.
// Both sides keep the best of their iterations, which stays steady on a
// machine shared with other work.
//
//   build/qwkbench [--benchmark_filter=REGEX]
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qwk::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A temporary directory under /tmp, removed with everything in it.
struct TempRoot {
  std::string path;
  TempRoot() {
    char tmpl[] = "/tmp/qwkbench.XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
};

// Runs a program to its end, without a shell, in `cwd`, its standard output
// to `out` (standard error to /dev/null); its exit status, -1 when it did
// not end by itself.
inline int RunProgram(std::vector<std::string> argv, const std::string& cwd = ".",
                      const std::string& out = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Installed(const char* program) { return access(program, X_OK) == 0; }

// The best (least) time of each side over the iterations of one goal.
struct GoalTimes {
  double door = 1e30;
  double anchor = 1e30;
  void Door(double seconds) { door = std::min(door, seconds); }
  void Anchor(double seconds) { anchor = std::min(anchor, seconds); }
};

// The goal's line: door_ms, the anchor's ms under `anchorName`, their ratio
// and the goal it is held to (ratio <= goal); met=1 when it holds.
inline void ReportGoal(benchmark::State& state, const GoalTimes& t, const char* anchorName, double goal) {
  state.counters["door_ms"] = t.door * 1e3;
  state.counters[std::string(anchorName) + "_ms"] = t.anchor * 1e3;
  double ratio = t.anchor > 0 ? t.door / t.anchor : 0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  state.counters["met"] = ratio <= goal ? 1 : 0;
}

// A goal held to an absolute time instead of an anchor.
inline void ReportAbsoluteGoal(benchmark::State& state, double seconds, double goalSeconds) {
  state.counters["door_ms"] = seconds * 1e3;
  state.counters["goal_ms"] = goalSeconds * 1e3;
  state.counters["met"] = seconds <= goalSeconds ? 1 : 0;
}

}  // namespace qwk::bench
