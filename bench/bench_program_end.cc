// How soon the door goes on after a program it started has ended: the
// packer and the unpacker (relayed output, RunRelayedProgram) and a
// protocol program on the caller's line (RunHostProgram), each run through
// the board line's real kernel on a pseudo-terminal, beside the same
// program started and waited for directly (fork, exec, waitpid). The
// difference is what the door adds; the goal is a few milliseconds, never
// the wait to the clock's next whole second.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_harness.h"

#include "exchange/relayed_program.h"
#include "host/request.h"
#include "platform/local_kernel.h"
#include "platform/shared_memory.h"
#include "platform/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// The program started and reaped with nothing of the door around it.
double DirectMs(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  auto t0 = Clock::now();
  qwk::SpawnResult r = qwk::SpawnProgram(args.data(), [] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    return 0;
  });
  if (r.Started()) waitpid(r.pid, nullptr, 0);
  return Ms(t0);
}

struct Figures {
  std::vector<double> ms;
  void Add(double one) { ms.push_back(one); }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  double Max() { return *std::max_element(ms.begin(), ms.end()); }
};

}  // namespace

namespace {

// Each case run `runs` times through the door and directly; the counters
// give both medians, the door's worst and what the door adds (goal: a few
// milliseconds, at most 50).
void ProgramEnd(benchmark::State& state, int which) {
  const int runs = 40;
  qwk::bench::TempRoot temp;
  std::string board = temp.path;
  std::string error;
  if (!qwk::SharedMemory::Create(board + "/shared.mem", 2, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::ofstream(board + "/kernel.lock");
  // Stand-ins for the packer, the unpacker and a protocol program: a program
  // that ends at once, one that says a few lines first (as the packers do)
  // and one that takes 30 ms.
  std::ofstream(board + "/programs.cfg") << "pkzip /bin/true\n"
                                         << "pkunzip /bin/sh -c \"echo Inflating: MIRLOW.MSG; echo done\"\n"
                                         << "pkzip30 /bin/sleep 0.03\n"
                                         << "zmsend /bin/true\n";
  std::filesystem::create_directories(board + "/door");
  setenv("MIRLOW_BOARD", board.c_str(), 1);
  setenv("MIRLOW_LINE", "1", 1);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // The caller's side reads whatever the door shows.
  std::thread reader([master] {
    char buf[4096];
    while (read(master, buf, sizeof(buf)) > 0) {
    }
  });

  qwk::PosixDos dos(qwk::LinuxPath(board + "/door"));
  {
    qwk::LocalKernel kernel(&dos, slave, slave);
    qwk::Host host;
    host.kernel = &kernel;
    host.dos = &dos;
    if (!qwk::HostAttach(host).ok() || host.session.lineNumber != 1) {
      state.SkipWithError("the kernel did not attach");
      return;
    }

    struct Case {
      const char* what;
      std::function<void()> door;
      std::vector<std::string> direct;
    } cases[] = {
        {"packer that ends at once (relayed, RunRelayedProgram)",
         [&] { qwk::RunRelayedProgram(host, "pkzip MIRLOW.QWK @QWKLIST", 1, 1); }, {"/bin/true"}},
        {"unpacker with two lines of output (relayed)",
         [&] { qwk::RunRelayedProgram(host, "pkunzip -o mail\\MIRLOW.REP mail", 2, 1); },
         {"/bin/sh", "-c", "echo Inflating: MIRLOW.MSG; echo done"}},
        {"packer of 30 ms (relayed)", [&] { qwk::RunRelayedProgram(host, "pkzip30", 1, 1); }, {"/bin/sleep", "0.03"}},
        {"protocol program on the line (RunHostProgram)", [&] {
           uint16_t task = 0;
           if (!qwk::RunHostProgram(host, "zmsend MIRLOW.QWK", 3, &task).ok()) std::abort();
         },
         {"/bin/true"}},
    };
    Case& c = cases[which];
    for (auto _ : state) {
      Figures door, direct;
      for (int i = 0; i < runs; ++i) {
        // Started at varying points of the clock's second, as a caller's
        // programs are.
        usleep(static_cast<useconds_t>((i * 37) % 1000) * 1000u);
        auto t0 = Clock::now();
        c.door();
        door.Add(Ms(t0));
        direct.Add(DirectMs(c.direct));
      }
      state.counters["door_median_ms"] = door.Median();
      state.counters["door_max_ms"] = door.Max();
      state.counters["direct_median_ms"] = direct.Median();
      state.counters["added_ms"] = door.Median() - direct.Median();
      state.counters["goal_added_ms"] = 50;
      state.SetLabel(c.what);
    }
  }
  close(slave);
  close(master);
  reader.join();
}

void BM_ProgramEnd_PackerEndingAtOnce(benchmark::State& state) { ProgramEnd(state, 0); }
void BM_ProgramEnd_UnpackerWithOutput(benchmark::State& state) { ProgramEnd(state, 1); }
void BM_ProgramEnd_PackerOf30ms(benchmark::State& state) { ProgramEnd(state, 2); }
void BM_ProgramEnd_ProtocolOnTheLine(benchmark::State& state) { ProgramEnd(state, 3); }

}  // namespace

BENCHMARK(BM_ProgramEnd_PackerEndingAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramEnd_UnpackerWithOutput)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramEnd_PackerOf30ms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramEnd_ProtocolOnTheLine)->Unit(benchmark::kMillisecond)->Iterations(1);
