// Posters sharing one echo area under the tosser's lock: 8 `mirlow area
// post` loops at once into one area of a demo board whose network names a
// TOSSERLOCK, beside the same posts made one after another. A post holds the
// lock only for its write, so 8 at once must cost about what the posts cost
// in a row (on a machine with the cores), and no post may wait a fixed
// pause for a lock freed a moment later.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// One post; its time in milliseconds, negative when it failed. What it said
// goes to `said`.
double Post(const std::string& board, const std::string& subject, const std::string& text, const std::string& said) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    FILE* err = std::fopen(said.c_str(), "a");
    if (err) dup2(fileno(err), 2);
    FILE* null = std::fopen("/dev/null", "w");
    if (null) dup2(fileno(null), 1);
    std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    execl(mirlow.c_str(), mirlow.c_str(), "area", "post", board.c_str(), "FidoNet", "CHAT", "--from", "Sysop", "--to",
          "All", "--subject", subject.c_str(), "--text-file", text.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = Ms(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -ms;
}

struct Run {
  double wallMs = 0, maxMs = 0;
  int failed = 0;
};

// `posters` processes at once, each posting `each` times; every post's time
// goes through a pipe to the parent.
Run Posters(const std::string& board, const std::string& dir, int posters, int each) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  auto t0 = Clock::now();
  for (int p = 0; p < posters; ++p) {
    if (fork() == 0) {
      close(fds[0]);
      for (int i = 0; i < each; ++i) {
        double ms = Post(board, "P" + std::to_string(p) + "-" + std::to_string(i), dir + "/text", dir + "/said");
        if (write(fds[1], &ms, sizeof(ms)) != sizeof(ms)) _exit(1);
      }
      _exit(0);
    }
  }
  close(fds[1]);
  Run run;
  double ms;
  while (read(fds[0], &ms, sizeof(ms)) == sizeof(ms)) {
    if (ms < 0) ++run.failed;
    run.maxMs = std::max(run.maxMs, ms < 0 ? -ms : ms);
  }
  close(fds[0]);
  while (wait(nullptr) > 0) {
  }
  run.wallMs = Ms(t0);
  return run;
}

int Count(const std::string& all, const std::string& text) {
  int n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}


void BM_ParallelPosters8x25_VsInARow(benchmark::State& state) {
  const int posters = 8, each = 25;
  for (auto _ : state) {
    qwk::bench::TempRoot temp;
    std::string dir = temp.path;
    std::string board = dir + "/board";
    if (qwk::bench::RunProgram({std::string(QWK_BIN_DIR) + "/mirlow", "init", "--demo", board}) != 0) {
      state.SkipWithError("mirlow init failed");
      break;
    }
    std::ofstream(board + "/net/FidoNet/CONFIG.DOG", std::ios::app)
        << "TOSSERLOCK " << dir << "/crashmail.prefs.busy\r\n";
    std::ofstream(dir + "/text") << "An announcement of a few lines.\nThe second line.\n";
    Run row = Posters(board, dir, 1, posters * each);
    Run parallel = Posters(board, dir, posters, each);
    std::ifstream in(dir + "/said");
    std::stringstream said;
    said << in.rdbuf();
    int messages = 0;
    for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/chat")) {
      messages += e.path().extension() == ".msg";
    }
    state.counters["in_a_row_ms"] = row.wallMs;
    state.counters["at_once_ms"] = parallel.wallMs;
    state.counters["slowest_post_ms"] = std::max(row.maxMs, parallel.maxMs);
    state.counters["failed"] = parallel.failed + row.failed;
    state.counters["tosser_waits"] = Count(said.str(), "Waiting for the tosser");
    state.counters["unlock_waits"] = Count(said.str(), "Waiting for data file");
    state.counters["messages"] = messages;
  }
}

}  // namespace

BENCHMARK(BM_ParallelPosters8x25_VsInARow)->Unit(benchmark::kMillisecond)->Iterations(1);
