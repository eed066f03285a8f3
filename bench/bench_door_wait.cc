// Door start-up and idle cost: how long from start to the menu prompt (with
// an empty qwk.cfg), and how much processor time a door waiting at the menu
// uses in 5 seconds and how often it wakes up meanwhile (the goal: at most
// 2 times a second). Runs the real qwkdoor on a board made by mirlow. Then
// the time a caller of the demo board waits for a download of everything:
// from the last answer to the protocol question (collection, packing with
// the packer's output relayed), through mirlow run on a pseudo-terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_harness.h"

namespace {

struct Door {
  pid_t pid = -1;
  int in = -1, out = -1;
};

Door Start(const std::string& doorDir) {
  int toDoor[2], fromDoor[2];
  if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) std::exit(1);
  Door d;
  d.pid = fork();
  if (d.pid == 0) {
    dup2(toDoor[0], 0);
    dup2(fromDoor[1], 1);
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) close(fd);
    if (chdir(doorDir.c_str()) != 0) _exit(127);
    std::string door = std::string(QWK_BIN_DIR) + "/qwkdoor";
    execl(door.c_str(), door.c_str(), doorDir.c_str(), nullptr);
    _exit(127);
  }
  close(toDoor[0]);
  close(fromDoor[1]);
  d.in = toDoor[1];
  d.out = fromDoor[0];
  return d;
}

// Reads from `fd` until `text` has come; false on a 5 s silence or the end.
bool WaitFor(int fd, const char* text) {
  std::string seen;
  char buf[1024];
  while (seen.find(text) == std::string::npos) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool WaitForPrompt(const Door& d) { return WaitFor(d.out, "[Q]uit\r\n: "); }

// One download of everything on the demo board: milliseconds from the last
// answer to the protocol question, or a negative number when a prompt did
// not come. The caller quits at the protocol question (pointers unmoved).
double DemoDownloadMs(const std::string& board) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    execl(mirlow.c_str(), mirlow.c_str(), "run", board.c_str(), "--line", "0", "--user", "Demo Caller", nullptr);
    _exit(127);
  }
  auto say = [master](const char* keys) { return write(master, keys, std::strlen(keys)) > 0; };
  double ms = -1;
  const char* questions[] = {"Collect new email (y/N)?", "Collect new public messages (y/N)?",
                             "Collect new bulletins (y/N)?", "Collect new File listings (y/N)?",
                             "Collect new FidoNet messages? (y/N)", "Collect new HobbyNet messages? (y/N)"};
  bool ok = WaitFor(master, "[Q]uit\r\n: ") && say("d\r");
  for (const char* question : questions) ok = ok && WaitFor(master, question) && say("y\r");
  auto t0 = std::chrono::steady_clock::now();
  if (ok && WaitFor(master, "[Z]modem or [Q]uit: ")) {
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (say("q\r") && WaitFor(master, "[Q]uit\r\n: ")) say("q\r");
  }
  kill(pid, ms < 0 ? SIGKILL : 0);
  waitpid(pid, nullptr, 0);
  close(master);
  return ms;
}

void Stop(Door& d) {
  close(d.in);
  waitpid(d.pid, nullptr, 0);
  close(d.out);
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  std::vector<std::string> fields;
  size_t pos = close + 2;
  while (pos < all.size()) {
    size_t sp = all.find(' ', pos);
    if (sp == std::string::npos) sp = all.size();
    fields.push_back(all.substr(pos, sp - pos));
    pos = sp + 1;
  }
  // utime and stime are fields 14 and 15 of the file (11 and 12 after the name).
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's voluntary context switches so far: each is one wake-up of a
// process that had gone to sleep.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}


// A board made by mirlow (and a demo board), made once.
struct Boards {
  qwk::bench::TempRoot temp;
  std::string board, doorDir, demo;
  Boards() {
    board = temp.path + "/board";
    demo = temp.path + "/demo";
    std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    if (qwk::bench::RunProgram({mirlow, "init", board}) != 0 ||
        qwk::bench::RunProgram({mirlow, "init", "--demo", demo}) != 0) {
      std::fprintf(stderr, "qwkbench: mirlow init failed\n");
      std::exit(1);
    }
    doorDir = board + "/door";
  }
};

Boards& TheBoards() {
  static Boards boards;
  return boards;
}

// The door run on line 0 of the empty board.
void OnLineZero(const Boards& b) {
  setenv("MIRLOW_BOARD", b.board.c_str(), 1);
  setenv("MIRLOW_LINE", "0", 1);
}

void BM_DoorStartToMenuPrompt(benchmark::State& state) {
  Boards& b = TheBoards();
  OnLineZero(b);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Door d = Start(b.doorDir);
    if (!WaitForPrompt(d)) {
      state.SkipWithError("no menu prompt");
      break;
    }
    state.SetIterationTime(qwk::bench::SecondsSince(t0));
    Stop(d);
  }
}

// Processor time and wake-ups of a door waiting at the menu for 5 s.
void BM_DoorIdleAtTheMenu(benchmark::State& state) {
  Boards& b = TheBoards();
  OnLineZero(b);
  const int waitSeconds = 5;
  for (auto _ : state) {
    Door d = Start(b.doorDir);
    if (!WaitForPrompt(d)) {
      state.SkipWithError("no menu prompt");
      break;
    }
    double before = CpuSeconds(d.pid);
    long switchesBefore = VoluntarySwitches(d.pid);
    sleep(waitSeconds);
    double after = CpuSeconds(d.pid);
    long switchesAfter = VoluntarySwitches(d.pid);
    state.counters["cpu_ms_per_s"] = (after - before) * 1e3 / waitSeconds;
    // Goal: at most 2 wake-ups a second.
    state.counters["wakeups_per_s"] = static_cast<double>(switchesAfter - switchesBefore) / waitSeconds;
    Stop(d);
  }
}

// The demo board's download of everything, from the last answer to the
// protocol question: collection, packing with the packer's output relayed.
void BM_DemoDownloadWait(benchmark::State& state) {
  Boards& b = TheBoards();
  for (auto _ : state) {
    double ms = DemoDownloadMs(b.demo);
    if (ms < 0) {
      state.SkipWithError("a prompt did not come");
      break;
    }
    state.SetIterationTime(ms / 1e3);
  }
}

}  // namespace

BENCHMARK(BM_DoorStartToMenuPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DoorIdleAtTheMenu)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DemoDownloadWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
