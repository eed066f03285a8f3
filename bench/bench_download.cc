// The download at scale, each goal side by side with the plain work under it:
//   - collecting 20,000 echo messages of about 1.6 KB (one area, last-read
//     0) into messages.dat with its index files, against `cat` of the same
//     files into one file (goal: at most 1 times) and against
//     `crashmail SCAN` exporting the same messages (goal: well under it,
//     at most half);
//   - collecting 100,000 messages over the 200 areas of one network (goal:
//     at most 1.2 s) and the peak memory of that collection, measured in a
//     child process (goal: at most 16 MB);
//   - packing the members of the 20,000-message download with the pkzip
//     stand-in, against `zip -6 -j` of the same members (goal: at most 0.4
//     times its time, the packet at most 1 % larger).
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "areas/stored_message.h"
#include "bench_harness.h"
#include "context/door.h"
#include "download/network_collection.h"
#include "host/host.h"
#include "packet/messages_file.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "support/le.h"
#include "support/text.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace {

namespace fs = std::filesystem;
using namespace qwk;
using namespace qwk::bench;

constexpr int kMessages = 20000;
constexpr int kBigAreas = 200;
constexpr int kBigAreaMessages = 500;

// An echo message as a tosser stores it: about 1.6 KB of text in lines of
// up to 75 characters, with kludges, tear line, origin and SEEN-BY. Local
// and unsent, so that CrashMail's SCAN exports it.
std::string EchoMessage(int n) {
  StoredMessage m;
  std::snprintf(m.from, sizeof(m.from), "Writer %d", n % 97);
  std::strcpy(m.to, "All");
  std::snprintf(m.subject, sizeof(m.subject), "Topic number %d", n);
  std::strcpy(m.date, "02 Apr 94  13:05:09");
  m.origNet = 250;
  m.origNode = 12;
  m.attribute = kAttrLocal;
  std::string text = "AREA:BENCH\r\x01MSGID: 2:250/12 " + std::to_string(10000000 + n) + "\r";
  unsigned seed = static_cast<unsigned>(n) * 2654435761u;
  const char* words[] = {"the", "modem", "packet", "reader", "offline", "echo", "board", "sysop", "mail", "night"};
  std::string line;
  while (text.size() < 1500) {
    seed = seed * 1103515245u + 12345u;
    const char* w = words[(seed >> 16) % 10];
    if (line.size() + std::strlen(w) + 1 > 75) {
      text += line + "\r";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  }
  text += line + "\r--- Mirlow\r * Origin: Bench Board (2:250/12)\rSEEN-BY: 250/1 12\r";
  text.push_back('\0');
  m.text = text;
  return EncodeStoredMessage(m);
}

std::string MarkFile(uint16_t mark) {
  StoredMessage m;
  m.replyTo = mark;
  return EncodeStoredMessage(m);
}

struct Trees {
  TempRoot temp;
  std::string root, area, crashArea, work, bigRoot;
  std::vector<std::string> names;  // "2.msg" ...

  Trees() {
    root = temp.path;
    area = root + "/bench";
    crashArea = root + "/crash";
    work = root + "/work";
    for (const std::string& d : {area, crashArea, work, work + "/qwk", root + "/cm/in", root + "/cm/out",
                                 root + "/cm/tmp", root + "/cm/pkt", root + "/cm/bad"}) {
      fs::create_directories(d);
    }
    WriteFile(area + "/1.msg", MarkFile(kMessages + 1));
    for (int n = 2; n <= kMessages + 1; ++n) {
      std::string name = std::to_string(n) + ".msg";
      WriteFile(area + "/" + name, EchoMessage(n));
      names.push_back(name);
    }
    WriteFile(root + "/cm/crashmail.prefs",
              "SYSOP \"Sysop\"\nLOGFILE \"" + root + "/cm/log\"\nLOGLEVEL 1\nDUPEFILE \"" + root +
                  "/cm/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + root + "/cm/in\"\nOUTBOUND \"" + root +
                  "/cm/out\"\nTEMPDIR \"" + root + "/cm/tmp\"\nCREATEPKTDIR \"" + root + "/cm/tmp\"\nPACKETDIR \"" +
                  root + "/cm/pkt\"\nSTATSFILE \"" + root + "/cm/stats\"\nMSG_HIGHWATER\nAKA 2:250/12\nNODE 2:250/1 \"\" \"\"\n"
                  "AREA \"BAD\" 2:250/12 MSG \"" + root + "/cm/bad\"\nAREA \"BENCH\" 2:250/12 MSG \"" + crashArea +
                  "\"\nEXPORT 2:250/1\n");
  }

  // The 100,000 messages over 200 areas, made on first use.
  const std::string& BigRoot() {
    if (bigRoot.empty()) {
      bigRoot = root + "/big";
      for (int a = 0; a < kBigAreas; ++a) {
        std::string dir = bigRoot + "/area" + std::to_string(a);
        fs::create_directories(dir);
        WriteFile(dir + "/1.msg", MarkFile(kBigAreaMessages + 1));
        for (int n = 2; n <= kBigAreaMessages + 1; ++n) {
          WriteFile(dir + "/" + std::to_string(n) + ".msg", EchoMessage(a * kBigAreaMessages + n));
        }
      }
      fs::create_directories(bigRoot + "/work/qwk");
    }
    return bigRoot;
  }
  std::vector<std::string> BigAreas() {
    std::vector<std::string> areas;
    for (int a = 0; a < kBigAreas; ++a) areas.push_back(BigRoot() + "/area" + std::to_string(a));
    return areas;
  }
};

Trees& Tree() {
  static Trees trees;
  return trees;
}

// A door over a scripted kernel and the real file layer, working in `work`,
// with the given areas (absolute directories) and the caller subscribed to
// each with last-read 0.
struct BenchDoor {
  ManualClock clock{765292709};
  PosixDos dos;
  ScriptedKernel kernel{&clock, 4, 0};
  ScriptedSerial serial;
  std::unique_ptr<Door> door;
  std::unique_ptr<LoadedNetwork> net = std::make_unique<LoadedNetwork>();

  BenchDoor(const std::string& work, const std::vector<std::string>& areas) : dos(qwk::LinuxPath(work), &clock) {
    door = NewDoor(Platform{&kernel, &dos, &serial});
    qwk::CallerRecord(kernel.UserRecord(0)).SetName("John Doe");
    if (!HostAttach(door->host).ok()) std::abort();
    net->areas.count = static_cast<int16_t>(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
      CopyBounded(net->areas.entries[i].directory, areas[i].c_str(), kAreaFieldWidth - 1);
      std::snprintf(net->areas.entries[i].tag, kAreaFieldWidth, "AREA%zu", i);
    }
  }
  // Collects every area into messages.dat as the download does; the bytes
  // written.
  uint64_t Collect() {
    door->packet = PacketCounters{};
    kernel.Silence(1000000000);  // the caller waits, typing nothing
    MessagesStream messages;
    if (!messages.Open(dos, "messages.dat")) return 0;
    WriteProducerBlock(messages.file());
    for (int i = 0; i < net->areas.count; ++i) {
      net->userAreas.SetAreaName(i, net->areas.entries[i].tag);
      net->userAreas.SetSubscribed(i, true);
      net->userAreas.SetLastRead(i, 0);
      if (!CollectArea(*door, *net, i, i, messages.file(), 0).ok()) std::abort();
    }
    uint64_t size = static_cast<uint64_t>(std::ftell(messages.file()));
    return messages.Close() == 0 ? size : 0;
  }
};

void ClearIndexes(const std::string& work) {
  for (const auto& e : fs::directory_iterator(work + "/qwk")) fs::remove(e.path());
}

// Messages collected: the conference index entries (5 bytes each; the
// packet's message counter is 16 bits wide).
double IndexedMessages(const std::string& work) {
  uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(work + "/qwk")) {
    if (e.path().filename() != "personal.ndx") bytes += fs::file_size(e.path());
  }
  return static_cast<double>(bytes / 5);
}

double CatSeconds(const Trees& t) {
  std::vector<std::string> argv = {"/bin/cat"};
  argv.insert(argv.end(), t.names.begin(), t.names.end());
  auto start = bench::Clock::now();
  RunProgram(argv, t.area, t.work + "/cat.out");
  return SecondsSince(start);
}

double CollectSeconds(BenchDoor& bench, const std::string& work, uint64_t* bytes) {
  ClearIndexes(work);
  auto start = bench::Clock::now();
  *bytes = bench.Collect();
  return SecondsSince(start);
}

// With BENCH_KEEP=DIR set, the members of the last collection (messages.dat
// and the index files) are copied to DIR/NAME, for a byte comparison of two
// builds' packets.
void KeepMembers(const std::string& work, const char* name) {
  const char* keep = std::getenv("BENCH_KEEP");
  if (keep == nullptr || keep[0] == '\0') return;
  fs::path to = fs::path(keep) / name;
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy_file(work + "/messages.dat", to / "messages.dat");
  for (const auto& e : fs::directory_iterator(work + "/qwk")) fs::copy_file(e.path(), to / e.path().filename());
}

void BM_Goal_Collect20000_VsCat(benchmark::State& state) {
  Trees& t = Tree();
  BenchDoor bench(t.work, {t.area});
  GoalTimes times;
  uint64_t bytes = 0;
  for (auto _ : state) {
    times.Anchor(CatSeconds(t));
    double door = CollectSeconds(bench, t.work, &bytes);
    times.Door(door);
    state.SetIterationTime(door);
  }
  KeepMembers(t.work, "collect20000");
  ReportGoal(state, times, "cat", 1.0);
  state.counters["messages"] = bench.door->packet.messageCount;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Goal_Collect20000_VsCrashMailScan(benchmark::State& state) {
  Trees& t = Tree();
  if (!Installed("/usr/bin/crashmail")) {
    state.SkipWithError("crashmail is not installed");
    return;
  }
  BenchDoor bench(t.work, {t.area});
  GoalTimes times;
  uint64_t bytes = 0;
  for (auto _ : state) {
    // Unsent again, the tosser's mark at 0, nothing in its outbound.
    for (const std::string& d : {t.root + "/cm/out", t.root + "/cm/pkt", t.root + "/cm/tmp"}) {
      for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    }
    fs::remove_all(t.crashArea);
    fs::copy(t.area, t.crashArea);
    WriteFile(t.crashArea + "/1.msg", MarkFile(0));
    auto start = bench::Clock::now();
    RunProgram({"/usr/bin/crashmail", "SETTINGS", t.root + "/cm/crashmail.prefs", "SCAN"}, t.root);
    times.Anchor(SecondsSince(start));
    double door = CollectSeconds(bench, t.work, &bytes);
    times.Door(door);
    state.SetIterationTime(door);
  }
  // Messages the last scan exported: those it marked Sent.
  int sent = 0;
  for (const std::string& name : t.names) {
    std::string header = ReadFile(t.crashArea + "/" + name).substr(0, kStoredHeaderSize);
    if (header.size() == kStoredHeaderSize &&
        (DecodeFixed16(reinterpret_cast<const uint8_t*>(header.data()) + kStoredAttribute) & kAttrSent) != 0) {
      ++sent;
    }
  }
  ReportGoal(state, times, "crashmail", 0.5);
  state.counters["exported"] = sent;
}

void BM_Goal_Collect100000Over200Areas(benchmark::State& state) {
  Trees& t = Tree();
  std::string work = t.BigRoot() + "/work";
  BenchDoor bench(work, t.BigAreas());
  GoalTimes times;
  uint64_t bytes = 0;
  for (auto _ : state) {
    double door = CollectSeconds(bench, work, &bytes);
    times.Door(door);
    state.SetIterationTime(door);
  }
  KeepMembers(work, "collect100000");
  ReportAbsoluteGoal(state, times.door, 1.2);
  state.counters["messages"] = IndexedMessages(work);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Peak resident memory of the whole 100,000-message collection, in a child
// process of its own so that nothing else counts.
void BM_Goal_PeakMemory100000(benchmark::State& state) {
  Trees& t = Tree();
  t.BigRoot();
  double peakMB = 0, baseMB = 0, messages = 0;
  for (auto _ : state) {
    int pipefd[2];
    if (pipe(pipefd) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      struct rusage before {};
      getrusage(RUSAGE_SELF, &before);
      std::string work = t.bigRoot + "/work";
      ClearIndexes(work);
      BenchDoor bench(work, t.BigAreas());
      bench.Collect();
      struct rusage after {};
      getrusage(RUSAGE_SELF, &after);
      long values[3] = {before.ru_maxrss, after.ru_maxrss, static_cast<long>(IndexedMessages(work))};
      if (write(pipefd[1], values, sizeof(values)) != sizeof(values)) _exit(1);
      _exit(0);
    }
    close(pipefd[1]);
    long values[3] = {};
    if (read(pipefd[0], values, sizeof(values)) != sizeof(values)) state.SkipWithError("child failed");
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    baseMB = static_cast<double>(values[0]) / 1024;
    peakMB = static_cast<double>(values[1]) / 1024;
    messages = static_cast<double>(values[2]);
  }
  // The child starts as a copy of this process, trees and all: the peak is
  // what it reached, its start what it inherited.
  state.counters["peak_MB"] = peakMB;
  state.counters["at_start_MB"] = baseMB;
  state.counters["goal_MB"] = 16;
  state.counters["met"] = peakMB <= 16 ? 1 : 0;
  state.counters["messages"] = messages;
}

// The members of the 20,000-message download, made once.
const std::vector<std::string>& Members() {
  static std::vector<std::string> members;
  if (members.empty()) {
    Trees& t = Tree();
    ClearIndexes(t.work);
    BenchDoor bench(t.work, {t.area});
    bench.Collect();
    members.push_back("messages.dat");
    for (const auto& e : fs::directory_iterator(t.work + "/qwk")) members.push_back("qwk/" + e.path().filename().string());
    std::ofstream list(t.work + "/qwklist", std::ios::binary);
    for (const std::string& m : members) list << m << "\r\n";
  }
  return members;
}

void BM_Goal_Pack_VsZip6(benchmark::State& state) {
  Trees& t = Tree();
  if (!Installed("/usr/bin/zip")) {
    state.SkipWithError("zip is not installed");
    return;
  }
  std::vector<std::string> zip = {"/usr/bin/zip", "-6", "-j", "-q", "zip6.qwk"};
  for (const std::string& m : Members()) zip.push_back(m);
  GoalTimes times;
  for (auto _ : state) {
    fs::remove(t.work + "/zip6.qwk");
    auto start = bench::Clock::now();
    RunProgram(zip, t.work);
    times.Anchor(SecondsSince(start));
    fs::remove(t.work + "/bench.qwk");
    start = bench::Clock::now();
    RunProgram({std::string(QWK_BIN_DIR) + "/pkzip", "BENCH.qwk", "@qwklist"}, t.work);
    double door = SecondsSince(start);
    times.Door(door);
    state.SetIterationTime(door);
  }
  ReportGoal(state, times, "zip6", 0.4);
  double ours = static_cast<double>(fs::file_size(t.work + "/bench.qwk"));
  double theirs = static_cast<double>(fs::file_size(t.work + "/zip6.qwk"));
  state.counters["packet_MB"] = ours / 1e6;
  state.counters["zip6_MB"] = theirs / 1e6;
  state.counters["size_ratio"] = ours / theirs;
  state.counters["size_goal"] = 1.01;
}

}  // namespace

BENCHMARK(BM_Goal_Collect20000_VsCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Goal_Collect20000_VsCrashMailScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Goal_Collect100000Over200Areas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Goal_PeakMemory100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Goal_Pack_VsZip6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
