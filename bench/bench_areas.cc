// Network areas at scale, each against a plain directory listing of the same
// tree:
//   - start-up's network loading (node configuration, area list, the
//     subscription record) of 20 networks of 200 areas each, laid out as
//     `mirlow` lays out a board (absolute directories, which the door
//     upper-cases and resolves without regard to case);
//   - FindHighestMessage over one area of 20,000 messages.
//
//   build/bench_areas [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "areas/network_loading.h"
#include "areas/stored_message.h"
#include "door/door.h"
#include "door/startup.h"
#include "host/host.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/scripted_kernel.h"
#include "platform/serial.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNetworks = 20;
constexpr int kAreasPerNetwork = 200;
constexpr int kMessages = 20000;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The trees, made once in a temporary directory and removed at exit.
struct Trees {
  std::string root;
  std::string doorDir;
  std::string bigArea;

  Trees() {
    char tmpl[] = "/tmp/qwkbench.XXXXXX";
    root = mkdtemp(tmpl);
    doorDir = root + "/door";
    fs::create_directories(doorDir);
    std::string cfg = std::to_string(kNetworks) + "\r\n";
    for (int n = 0; n < kNetworks; ++n) {
      std::string net = root + "/net/n" + std::to_string(n);
      fs::create_directories(net);
      Write(net + "/CONFIG.DOG", "NODE 2:250/" + std::to_string(n + 1) + "\r\n");
      std::string areas = "Bench BBS ! Sysop\r\n";
      for (int a = 0; a < kAreasPerNetwork; ++a) {
        std::string dir = net + "/area" + std::to_string(a);
        fs::create_directories(dir);
        areas += dir + " AREA" + std::to_string(a) + " 2:250/1\r\n";
      }
      Write(net + "/AREAS.BBS", areas);
      cfg += "Net" + std::to_string(n) + "\r\n" + net + "\r\n";
    }
    Write(doorDir + "/qwk.cfg", cfg);

    bigArea = root + "/big";
    fs::create_directories(bigArea);
    qwk::StoredMessage m;
    qwk::CopyBounded(m.from, "Bench Writer", 35);
    m.text = std::string(100, 't');
    std::string bytes = qwk::EncodeStoredMessage(m);
    for (int i = 2; i <= kMessages + 1; ++i) Write(bigArea + "/" + std::to_string(i) + ".msg", bytes);
  }
  ~Trees() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Trees& Tree() {
  static Trees trees;
  return trees;
}

// A door over the scripted kernel, attached, with qwk.cfg read.
struct BenchDoor {
  qwk::ManualClock clock{765292709};
  qwk::PosixDos dos;
  qwk::ScriptedKernel kernel{&clock, 4, 0};
  qwk::ScriptedSerial serial;
  std::unique_ptr<qwk::Door> door;

  explicit BenchDoor(const std::string& dir) : dos(dir, &clock) {
    door = qwk::NewDoor(qwk::Platform{&kernel, &dos, &serial});
    qwk::PutTextField(kernel.UserRecord(0) + qwk::kUserName, qwk::kUserNameWidth, "Bench Caller");
    qwk::HostAttach(door->host);
  }
};

void BM_StartupNetworkLoading(benchmark::State& state) {
  Trees& t = Tree();
  BenchDoor d(t.doorDir);
  int areas = 0;
  for (auto _ : state) {
    qwk::CopyBounded(d.door->currentNetworkDir, (t.doorDir + "\\").c_str(), 58);
    qwk::LoadNetworkList(*d.door);
    qwk::LoadNetworkAreas(*d.door);
    areas = 0;
    for (int n = 0; n < d.door->networks.networkCount; ++n) areas += d.door->networks.entries[n].areaCount;
    d.kernel.shown.clear();
  }
  if (areas != kNetworks * kAreasPerNetwork) state.SkipWithError("not every area was loaded");
  state.counters["areas"] = areas;
}

// The same tree listed plainly: each network directory read, every entry
// stat'ed, and the two files read.
void BM_ListNetworkTree(benchmark::State& state) {
  Trees& t = Tree();
  int dirs = 0;
  for (auto _ : state) {
    dirs = 0;
    for (int n = 0; n < kNetworks; ++n) {
      std::string net = t.root + "/net/n" + std::to_string(n);
      for (const char* file : {"/CONFIG.DOG", "/AREAS.BBS"}) {
        std::ifstream in(net + file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(text);
      }
      DIR* d = opendir(net.c_str());
      while (struct dirent* e = readdir(d)) {
        struct stat st;
        if (stat((net + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ++dirs;
      }
      closedir(d);
    }
  }
  state.counters["areas"] = dirs - 2 * kNetworks;  // without "." and ".."
}

void BM_FindHighestMessage(benchmark::State& state) {
  Trees& t = Tree();
  BenchDoor d(t.root);
  uint16_t highest = 0;
  for (auto _ : state) highest = qwk::FindHighestMessage(*d.door, "BIG");
  if (highest != kMessages + 1) state.SkipWithError("wrong highest message");
  state.counters["messages"] = kMessages;
}

// The same directory listed plainly: readdir and a stat of every entry.
void BM_ListMessageDirectory(benchmark::State& state) {
  Trees& t = Tree();
  for (auto _ : state) {
    long highest = 0;
    DIR* d = opendir(t.bigArea.c_str());
    while (struct dirent* e = readdir(d)) {
      struct stat st;
      if (stat((t.bigArea + "/" + e->d_name).c_str(), &st) != 0) continue;
      long n = std::atol(e->d_name);
      if (n > highest) highest = n;
    }
    closedir(d);
    benchmark::DoNotOptimize(highest);
  }
  state.counters["messages"] = kMessages;
}

BENCHMARK(BM_StartupNetworkLoading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListNetworkTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHighestMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMessageDirectory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
