// Network areas at scale, each against a plain directory listing of the same
// tree:
//   - start-up's network loading (node configuration, area list, the
//     subscription record) of 20 networks of 200 areas each, laid out as
//     `mirlow` lays out a board (absolute directories, which the door
//     upper-cases and resolves without regard to case), against listing
//     the network directories and reading their files (goal: at most 1.5
//     times);
//   - what a download loads again of those networks;
//   - FindHighestMessage over one area of 20,000 messages;
//   - and, for the whole picture, the real qwkdoor from its start to the menu
//     prompt on a board with those 20 networks, against the same board
//     without networks.
//
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "areas/highest_message.h"
#include "bench_harness.h"
#include "context/network_loading.h"
#include "areas/stored_message.h"
#include "context/door.h"
#include "door/startup.h"
#include "host/host.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "platform/records.h"
#include "support/text.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNetworks = 20;
constexpr int kAreasPerNetwork = 200;
constexpr int kMessages = 20000;
constexpr const char* kCaller = "Bench Caller";

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program to its end, without a shell; its exit status.
int RunQuiet(std::vector<std::string> argv) {
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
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

// The trees, made once in a temporary directory and removed at exit: a
// board (made by mirlow) with 20 networks of 200 areas, a board without
// networks, and a big area.
struct Trees {
  std::string root;
  std::string board, emptyBoard;
  std::string doorDir;
  std::string bigArea;

  Trees() {
    char tmpl[] = "/tmp/qwkbench.XXXXXX";
    root = mkdtemp(tmpl);
    board = root + "/board";
    emptyBoard = root + "/empty";
    std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    if (RunQuiet({mirlow, "init", board}) != 0 || RunQuiet({mirlow, "init", emptyBoard}) != 0) {
      std::fprintf(stderr, "qwkbench: mirlow init failed\n");
      std::exit(1);
    }
    doorDir = board + "/door";
    std::string cfg = std::to_string(kNetworks) + "\r\n";
    for (int n = 0; n < kNetworks; ++n) {
      std::string net = board + "/net/n" + std::to_string(n);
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
    // The caller takes three areas of every network, as a caller of a
    // board with 20 networks does: each has a subscription record there.
    for (const std::string& b : {board, emptyBoard}) {
      if (RunQuiet({mirlow, "user", "add", b, kCaller}) != 0) {
        std::fprintf(stderr, "qwkbench: mirlow user add failed\n");
        std::exit(1);
      }
    }
    for (int n = 0; n < kNetworks; ++n) {
      for (const char* tag : {"AREA1", "AREA50", "AREA199"}) {
        if (RunQuiet({mirlow, "subscription", "set", board, "Net" + std::to_string(n), "--user", kCaller, tag}) != 0) {
          std::fprintf(stderr, "qwkbench: mirlow subscription set failed\n");
          std::exit(1);
        }
      }
    }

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

  // Waits until every file of the trees was last changed long enough ago
  // for its stamp to be settled (platform/dos.h), as a board's files are
  // between calls; the subscription files' -wal and -shm stay once made.
  void Settle() {
    if (settled) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(qwk::kStampSettleNs) + std::chrono::milliseconds(200));
    settled = true;
  }
  bool settled = false;
};

Trees& Tree() {
  static Trees trees;
  return trees;
}

// A door over the scripted kernel, attached, with qwk.cfg read; with
// `board`, its record store is the board's, as the door's own.
struct BenchDoor {
  qwk::ManualClock clock{765292709};
  qwk::PosixDos dos;
  qwk::ScriptedKernel kernel{&clock, 4, 0};
  qwk::ScriptedSerial serial;
  std::unique_ptr<qwk::RecordService> records;
  std::unique_ptr<qwk::Door> door;

  explicit BenchDoor(const std::string& dir, const std::string& board = "") : dos(qwk::LinuxPath(dir), &clock) {
    if (!board.empty()) {
      records = qwk::OpenRecordService(board + "/board.db", &dos);
      kernel.records = records.get();
    }
    door = qwk::NewDoor(qwk::Platform{&kernel, &dos, &serial});
    qwk::CallerRecord(kernel.UserRecord(0)).SetName(kCaller);
    if (!qwk::HostAttach(door->host).ok()) std::abort();
  }
};

// Start-up's loading of every network once; the areas loaded.
int LoadAllNetworks(BenchDoor& d, const Trees& t) {
  qwk::CopyBounded(d.door->qwkConfigDir, (t.doorDir + "\\").c_str(), 58);
  if (!qwk::LoadNetworkList(*d.door).ok()) std::abort();
  qwk::LoadNetworkAreas(*d.door);
  int areas = 0;
  for (int n = 0; n < d.door->networks.networkCount; ++n) areas += d.door->networks.entries[n].areaCount;
  d.kernel.shown.clear();
  return areas;
}

// The same tree listed plainly: each network directory read, every entry
// stat'ed, and the two files read; the area directories found.
int ListNetworkTree(const Trees& t) {
  int dirs = 0;
  for (int n = 0; n < kNetworks; ++n) {
    std::string net = t.board + "/net/n" + std::to_string(n);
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
  return dirs - 2 * kNetworks;  // without "." and ".."
}

// Goal: start-up's network loading at most 1.5 times the plain listing.
// Each iteration is a door of its own (its file layer and record store
// fresh, as a new call's), loading the networks with the caller's
// subscription records in the board's store; its caller's date is the day
// the first iteration stamps, as on a second call of the day.
void BM_Goal_Startup20x200_VsListing(benchmark::State& state) {
  Trees& t = Tree();
  qwk::bench::GoalTimes times;
  int areas = 0;
  for (auto _ : state) {
    auto start = qwk::bench::Clock::now();
    benchmark::DoNotOptimize(ListNetworkTree(t));
    times.Anchor(qwk::bench::SecondsSince(start));
    auto d = std::make_unique<BenchDoor>(t.doorDir, t.board);
    start = qwk::bench::Clock::now();
    areas = LoadAllNetworks(*d, t);
    double door = qwk::bench::SecondsSince(start);
    times.Door(door);
    state.SetIterationTime(door);
  }
  if (areas != kNetworks * kAreasPerNetwork) state.SkipWithError("not every area was loaded");
  qwk::bench::ReportGoal(state, times, "listing", 1.5);
  state.counters["areas"] = areas;
}

// What a download's pass through the networks loads again, in a door that
// loaded them at start-up: each network's files (start-up's load used
// again when nothing it was read from changed, as here, since the tree has
// settled) and the caller's record. With `readAgain`, the door's kept loads
// are dropped before each pass, so that every file is read again, as when
// the files had changed.
void DownloadReload(benchmark::State& state, bool readAgain) {
  Trees& t = Tree();
  t.Settle();
  BenchDoor d(t.doorDir, t.board);
  LoadAllNetworks(d, t);
  int used = 0;
  for (auto _ : state) {
    if (readAgain) {
      for (auto& kept : d.door->keptNetworks) kept.reset();
    }
    used = 0;
    for (int n = 0; n < d.door->networks.networkCount; ++n) {
      std::unique_ptr<qwk::LoadedNetwork> loaded;
      used += qwk::ReloadNetwork(*d.door, n, &loaded).ok();
    }
  }
  if (used != kNetworks) state.SkipWithError("a network did not load again");
  int kept = 0;
  for (auto& k : d.door->keptNetworks) kept += k != nullptr;
  if (!readAgain && kept != kNetworks) state.SkipWithError("a network's load was not kept");
  state.counters["networks"] = used;
}

void BM_DownloadReload20x200(benchmark::State& state) { DownloadReload(state, false); }
void BM_DownloadReload20x200ReadAgain(benchmark::State& state) { DownloadReload(state, true); }

void BM_FindHighestMessage(benchmark::State& state) {
  Trees& t = Tree();
  BenchDoor d(t.root);
  uint16_t highest = 0;
  std::vector<qwk::RemovedNullMessage> removed;
  for (auto _ : state) highest = qwk::FindHighestMessage(d.door->dos(), "BIG", &removed);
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

// The real door on line 0 of a board, from the caller's log-on until the
// menu prompt has arrived; then its input is closed (a hang-up) and it ends.
double DoorStartToMenu(const std::string& board) {
  int toDoor[2], fromDoor[2];
  if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) return -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toDoor[0], 0);
    dup2(fromDoor[1], 1);
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) close(fd);
    // The caller logged on to line 0 by mirlow, as a call starts the door.
    std::string doorDir = board + "/door";
    std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    std::string door = std::string(QWK_BIN_DIR) + "/qwkdoor";
    execl(mirlow.c_str(), mirlow.c_str(), "run", board.c_str(), "--line", "0", "--user", kCaller, "--", door.c_str(),
          doorDir.c_str(), nullptr);
    _exit(127);
  }
  close(toDoor[0]);
  close(fromDoor[1]);
  std::string seen;
  char buf[4096];
  bool prompt = false;
  while (!prompt) {
    struct pollfd p {fromDoor[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(fromDoor[0], buf, sizeof(buf));
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    prompt = seen.find("[Q]uit\r\n: ") != std::string::npos;
  }
  auto t1 = std::chrono::steady_clock::now();
  close(toDoor[1]);
  while (read(fromDoor[0], buf, sizeof(buf)) > 0) {
  }
  close(fromDoor[0]);
  waitpid(pid, nullptr, 0);
  return prompt ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void DoorStartBenchmark(benchmark::State& state, const std::string& board) {
  for (auto _ : state) {
    double seconds = DoorStartToMenu(board);
    if (seconds < 0) {
      state.SkipWithError("no menu prompt from qwkdoor");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_DoorStartToMenu20x200(benchmark::State& state) { DoorStartBenchmark(state, Tree().board); }
void BM_DoorStartToMenuNoNetworks(benchmark::State& state) { DoorStartBenchmark(state, Tree().emptyBoard); }

BENCHMARK(BM_Goal_Startup20x200_VsListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DownloadReload20x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadReload20x200ReadAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHighestMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMessageDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoorStartToMenu20x200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoorStartToMenuNoNetworks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

