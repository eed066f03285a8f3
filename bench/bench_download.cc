// The download at scale, side by side with the tools that do the same work
// without the door:
//   - collecting 20,000 echo messages of about 1.6 KB (one area, last-read
//     0) into messages.dat with its index files, against `cat` of the same
//     files into one file and against `crashmail SCAN` exporting the same
//     messages (each iteration starts from unsent messages);
//   - the peak memory of a download of 100,000 messages (four areas of
//     25,000), measured in a child process and reported as a counter;
//   - packing the members of that 20,000-message download with the pkzip
//     stand-in, against `zip -6 -j` of the same members; the archive sizes
//     are counters.
//
//   build/bench_download [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "areas/stored_message.h"
#include "context/door.h"
#include "download/network_collection.h"
#include "host/host.h"
#include "packet/messages_file.h"
#include "platform/dos.h"
#include "support/le.h"
#include "support/text.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace {

namespace fs = std::filesystem;
using namespace qwk;

constexpr int kMessages = 20000;
constexpr int kBigAreas = 4;
constexpr int kBigAreaMessages = 25000;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program to its end, without a shell, in `cwd`, with standard
// output to `out` (or /dev/null); its exit status.
int Run(std::vector<std::string> argv, const std::string& cwd, const std::string& out = "/dev/null") {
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
  std::string root, area, crashArea, work, bigRoot;
  std::vector<std::string> names;  // "2.msg" ...

  Trees() {
    char tmpl[] = "/tmp/qwkbench.XXXXXX";
    root = mkdtemp(tmpl);
    area = root + "/bench";
    crashArea = root + "/crash";
    work = root + "/work";
    for (const std::string& d : {area, crashArea, work, work + "/qwk", root + "/cm/in", root + "/cm/out",
                                 root + "/cm/tmp", root + "/cm/pkt", root + "/cm/bad"}) {
      fs::create_directories(d);
    }
    Write(area + "/1.msg", MarkFile(kMessages + 1));
    for (int n = 2; n <= kMessages + 1; ++n) {
      std::string name = std::to_string(n) + ".msg";
      std::string bytes = EchoMessage(n);
      Write(area + "/" + name, bytes);
      names.push_back(name);
    }
    Write(root + "/cm/crashmail.prefs",
          "SYSOP \"Sysop\"\nLOGFILE \"" + root + "/cm/log\"\nLOGLEVEL 1\nDUPEFILE \"" + root +
              "/cm/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + root + "/cm/in\"\nOUTBOUND \"" + root +
              "/cm/out\"\nTEMPDIR \"" + root + "/cm/tmp\"\nCREATEPKTDIR \"" + root + "/cm/tmp\"\nPACKETDIR \"" +
              root + "/cm/pkt\"\nSTATSFILE \"" + root + "/cm/stats\"\nMSG_HIGHWATER\nAKA 2:250/12\nNODE 2:250/1 \"\" \"\"\n"
              "AREA \"BAD\" 2:250/12 MSG \"" + root + "/cm/bad\"\nAREA \"BENCH\" 2:250/12 MSG \"" + crashArea +
              "\"\nEXPORT 2:250/1\n");
  }
  ~Trees() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The 100,000 messages of the memory measurement, made on first use.
  const std::string& BigRoot() {
    if (bigRoot.empty()) {
      bigRoot = root + "/big";
      std::string one = EchoMessage(7);
      for (int a = 0; a < kBigAreas; ++a) {
        std::string dir = bigRoot + "/area" + std::to_string(a);
        fs::create_directories(dir);
        Write(dir + "/1.msg", MarkFile(kBigAreaMessages + 1));
        for (int n = 2; n <= kBigAreaMessages + 1; ++n) Write(dir + "/" + std::to_string(n) + ".msg", one);
      }
    }
    return bigRoot;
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
  qwk::ManualClock clock{765292709};
  qwk::PosixDos dos;
  qwk::ScriptedKernel kernel{&clock, 4, 0};
  qwk::ScriptedSerial serial;
  std::unique_ptr<qwk::Door> door;
  std::unique_ptr<qwk::LoadedNetwork> net = std::make_unique<qwk::LoadedNetwork>();

  BenchDoor(const std::string& work, const std::vector<std::string>& areas) : dos(work, &clock) {
    door = qwk::NewDoor(qwk::Platform{&kernel, &dos, &serial});
    qwk::PutTextField(kernel.UserRecord(0) + qwk::kUserName, qwk::kUserNameWidth, "John Doe");
    qwk::HostAttach(door->host);
    net->areas.count = static_cast<int16_t>(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
      qwk::CopyBounded(net->areas.entries[i].directory, areas[i].c_str(), qwk::kAreaFieldWidth - 1);
      std::snprintf(net->areas.entries[i].tag, qwk::kAreaFieldWidth, "AREA%zu", i);
    }
  }
  // Collects every area into messages.dat; the bytes written.
  uint64_t Collect() {
    door->packet = qwk::PacketCounters{};
    kernel.Silence(1000000000);  // the caller waits, typing nothing
    FILE* messages = dos.Open("messages.dat", "wb");
    std::setvbuf(messages, nullptr, _IOFBF, 1 << 16);  // as the download does
    qwk::WriteProducerBlock(messages);
    for (int i = 0; i < net->areas.count; ++i) {
      net->userAreas.SetAreaName(i, net->areas.entries[i].tag);
      net->userAreas.SetSubscribed(i, true);
      net->userAreas.SetLastRead(i, 0);
      qwk::CollectArea(*door, *net, i, i, messages, 0);
    }
    uint64_t size = static_cast<uint64_t>(std::ftell(messages));
    std::fclose(messages);
    return size;
  }
};

void ClearIndexes(const std::string& work) {
  for (const auto& e : fs::directory_iterator(work + "/qwk")) fs::remove(e.path());
}

void BM_CollectArea20000(benchmark::State& state) {
  Trees& t = Tree();
  BenchDoor bench(t.work, {t.area});
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearIndexes(t.work);
    state.ResumeTiming();
    bytes = bench.Collect();
  }
  state.counters["messages"] = bench.door->packet.messageCount;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_CatSameFiles(benchmark::State& state) {
  Trees& t = Tree();
  std::vector<std::string> argv = {"/bin/cat"};
  argv.insert(argv.end(), t.names.begin(), t.names.end());
  for (auto _ : state) Run(argv, t.area, t.work + "/cat.out");
  state.counters["MB"] = static_cast<double>(fs::file_size(t.work + "/cat.out")) / 1e6;
}

void BM_CrashMailScanSameMessages(benchmark::State& state) {
  Trees& t = Tree();
  if (access("/usr/bin/crashmail", X_OK) != 0) {
    state.SkipWithError("crashmail is not installed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Unsent again, the tosser's mark at 0, nothing in its outbound.
    for (const std::string& d : {t.root + "/cm/out", t.root + "/cm/pkt", t.root + "/cm/tmp"}) {
      for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    }
    fs::remove_all(t.crashArea);
    fs::copy(t.area, t.crashArea);
    Write(t.crashArea + "/1.msg", MarkFile(0));
    state.ResumeTiming();
    Run({"/usr/bin/crashmail", "SETTINGS", t.root + "/cm/crashmail.prefs", "SCAN"}, t.root);
  }
  // Messages the last scan exported: those it marked Sent.
  int sent = 0;
  for (const std::string& name : t.names) {
    std::ifstream in(t.crashArea + "/" + name, std::ios::binary);
    uint8_t header[kStoredHeaderSize] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    if ((DecodeFixed16(header + kStoredAttribute) & kAttrSent) != 0) ++sent;
  }
  state.counters["exported"] = sent;
}

// Peak resident memory of a whole 100,000-message collection, in a child
// process of its own so that nothing else counts.
void BM_PeakMemory100000(benchmark::State& state) {
  Trees& t = Tree();
  const std::string& big = t.BigRoot();
  double peakMB = 0, baseMB = 0;
  for (auto _ : state) {
    int pipefd[2];
    if (pipe(pipefd) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      struct rusage before {};
      getrusage(RUSAGE_SELF, &before);
      std::string work = big + "/work";
      fs::create_directories(work + "/qwk");
      std::vector<std::string> areas;
      for (int a = 0; a < kBigAreas; ++a) areas.push_back(big + "/area" + std::to_string(a));
      BenchDoor bench(work, areas);
      bench.Collect();
      struct rusage after {};
      getrusage(RUSAGE_SELF, &after);
      // Messages collected: the conference index entries (5 bytes each).
      long entries = 0;
      for (const auto& e : fs::directory_iterator(work + "/qwk")) entries += static_cast<long>(fs::file_size(e.path()) / 5);
      long values[3] = {before.ru_maxrss, after.ru_maxrss, entries};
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
    state.counters["messages"] = static_cast<double>(values[2]);
  }
  state.counters["peak_MB"] = peakMB;
  state.counters["before_MB"] = baseMB;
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

void BM_PackWithPkzipStandIn(benchmark::State& state) {
  Trees& t = Tree();
  Members();
  for (auto _ : state) {
    fs::remove(t.work + "/bench.qwk");
    Run({std::string(QWK_BIN_DIR) + "/pkzip", "BENCH.qwk", "@qwklist"}, t.work);
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(t.work + "/bench.qwk")) / 1e6;
}

void BM_PackWithZip6(benchmark::State& state) {
  Trees& t = Tree();
  std::vector<std::string> argv = {"/usr/bin/zip", "-6", "-j", "-q", "zip6.qwk"};
  for (const std::string& m : Members()) argv.push_back(m);
  if (access("/usr/bin/zip", X_OK) != 0) {
    state.SkipWithError("zip is not installed");
    return;
  }
  for (auto _ : state) {
    fs::remove(t.work + "/zip6.qwk");
    Run(argv, t.work);
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(t.work + "/zip6.qwk")) / 1e6;
}

}  // namespace

BENCHMARK(BM_CollectArea20000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CatSameFiles)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CrashMailScanSameMessages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakMemory100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PackWithPkzipStandIn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PackWithZip6)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
