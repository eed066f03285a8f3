// The download (choice D) on a demo board with a fault at each call in turn:
// every file call the download makes (open, create, lock, write, remove,
// rename, read, listing, stat) and every write of the record store fails
// once, as a full disk, a failing disk or a held lock makes it fail; and a
// disk fills up at each write and stays full to the end. Whatever fails:
// the pointer and mark files stay whole; a packet not made is reported and
// moves no pointer; a messages.dat that could not be written whole is never
// sent; a packet holds only whole messages of the board, none twice; no
// email is marked read and no pointer moves past mail the packet lacks; and
// a run that tells the caller of no trouble ends exactly where a clean run
// ends. What else each fault came to is counted and printed.
//
// The packer runs in this process (the pkzip stand-in's own code), its file
// calls made through the fault layer; the protocol transfer is taken as
// done.
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "areas/subscriptions.h"
#include "areas/test_records.h"
#include "context/door.h"
#include "demo_caller_door.h"
#include "door_fixture.h"
#include "download/download_packet.h"
#include "e2e/process.h"
#include "fault_cases.h"
#include "host/records/email_record.h"
#include "packet/qwk_header.h"
#include "platform/caller_record.h"
#include "testing/fault_dos.h"
#include "testing/fault_vfs.h"
#include "tools/packer.h"

namespace qwk::test {

namespace {

namespace fs = std::filesystem;

// The member names and sizes of a ZIP archive, by the packer's own reader:
// unpacked into a scratch directory.
std::map<std::string, std::string> Unpacked(const std::string& archive, const std::string& scratch) {
  std::map<std::string, std::string> members;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  FILE* sink = std::fopen("/dev/null", "w");
  int code = tools::Unpack(LinuxPath(archive), LinuxPath(scratch), tools::UnzipOptions{}, sink);
  std::fclose(sink);
  if (code != 0) return members;
  for (const auto& e : fs::directory_iterator(scratch)) members[e.path().filename().string()] = ReadFile(e.path());
  return members;
}

// The messages of a messages.dat, each as its blocks with the packet's
// logical number cleared (it counts the messages before it); what follows
// a torn one as "(torn) ...".
std::vector<std::string> MessagesOf(const std::string& m) {
  std::vector<std::string> out;
  for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= m.size();) {
    long blocks = std::strtol(m.substr(at + kQwkBlocksOffset, kQwkBlocksWidth).c_str(), nullptr, 10);
    if (blocks < 1 || at + static_cast<size_t>(blocks) * kQwkBlockSize > m.size()) {
      out.push_back("(torn) " + m.substr(at));
      break;
    }
    std::string message = m.substr(at, static_cast<size_t>(blocks) * kQwkBlockSize);
    message[kQwkLogicalOffset] = message[kQwkLogicalOffset + 1] = 0;
    out.push_back(message);
    at += message.size();
  }
  return out;
}

uint16_t ConferenceOf(const std::string& message) {
  return static_cast<uint16_t>(static_cast<uint8_t>(message[kQwkConferenceOffset]) |
                               static_cast<uint8_t>(message[kQwkConferenceOffset + 1]) << 8);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The echo messages of a received packet by area tag: control.dat names
// each conference, messages.dat's headers give conference and number.
std::set<std::pair<std::string, int>> EchoMessages(std::map<std::string, std::string>& packet) {
  std::set<std::pair<std::string, int>> got;
  std::map<int, std::string> names;
  std::istringstream control(packet["control.dat"]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(control, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  for (size_t i = 11; i + 1 < lines.size(); i += 2) names[std::atoi(lines[i].c_str())] = lines[i + 1];
  const std::string& m = packet["messages.dat"];
  for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= m.size();) {
    QwkHeader h;
    QwkUnpackHeader(reinterpret_cast<const uint8_t*>(m.data() + at), h);
    long blocks = std::strtol(h.blocks, nullptr, 10);
    if (blocks < 1) break;
    got.insert({names[h.conference], std::atoi(h.number)});
    at += static_cast<size_t>(blocks) * kQwkBlockSize;
  }
  return got;
}

// control.dat without its sixth line, the time the packet was made: a
// request that failed and was answered later makes it later.
std::string WithoutPacketTime(const std::string& control) {
  size_t at = 0;
  for (int line = 0; line < 5 && at != std::string::npos; ++line) {
    at = control.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return control;
  size_t end = control.find('\n', at);
  return control.substr(0, at) + (end == std::string::npos ? "" : control.substr(end));
}

// The caller's last-read number of every area of both networks, by tag.
std::map<std::string, int> LastRead(const std::string& board) {
  std::map<std::string, int> last;
  for (const char* network : {"FidoNet", "HobbyNet"}) {
    sqlite3* db = nullptr;
    std::string path = board + "/net/" + network + "/fidousr.dat";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT image FROM records WHERE key = 'Demo Caller'", -1, &q, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW && sqlite3_column_bytes(q, 0) == static_cast<int>(kUserAreaRecordSize)) {
        UserAreaRecord r;
        std::memcpy(r.bytes, sqlite3_column_blob(q, 0), kUserAreaRecordSize);
        for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
          char tag[kAreaNameWidth];
          r.AreaName(slot, tag);
          if (tag[0]) last[tag] = r.LastRead(slot);
        }
      }
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
  }
  return last;
}

// How many subscription records the caller has in each network.
std::map<std::string, int> SubscriptionRecords(const std::string& board) {
  std::map<std::string, int> records;
  for (const char* network : {"FidoNet", "HobbyNet"}) {
    sqlite3* db = nullptr;
    std::string path = board + "/net/" + network + "/fidousr.dat";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records WHERE key = 'Demo Caller'", -1, &q, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW) {
        records[network] = sqlite3_column_int(q, 0);
      }
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
  }
  return records;
}

// The demo caller's email on the board: subject and status, in store order.
std::vector<std::pair<std::string, uint16_t>> CallerEmail(const std::string& board) {
  std::vector<std::pair<std::string, uint16_t>> email;
  sqlite3* db = nullptr;
  std::string path = board + "/board.db";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT image FROM email WHERE key = 'Demo Caller' ORDER BY seq", -1, &q, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW) {
        // Stored without its trailing zero bytes: a read gives them back.
        int size = sqlite3_column_bytes(q, 0);
        if (size > kEmailSize) continue;
        std::vector<uint8_t> image(kEmailSize, 0);
        if (size > 0) std::memcpy(image.data(), sqlite3_column_blob(q, 0), static_cast<size_t>(size));
        Email e = DecodeEmail(image.data());
        email.push_back({e.subject, e.status});
      }
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return email;
}

// Where a download leaves the caller: every pointer it moves.
struct CallerState {
  std::map<std::string, int> lastRead;                  // echo areas, by tag
  std::vector<std::pair<std::string, uint16_t>> email;  // subject, status
  uint16_t messageBaseDay = 0, messageBaseTime = 0;     // the host conferences
  std::map<std::string, int> subscriptionRecords;      // by network
  bool operator==(const CallerState&) const = default;
};

struct Outcome {
  std::string shown;
  bool ended = false;
  bool packetSent = false;   // the transfer was started
  bool pointersSet = false;  // the door said it set the pointers
  std::map<std::string, std::string> packet;  // what the caller received
  CallerState after;
  std::string fault;  // what the armed fault did first
};

// Whether the caller was told that something went wrong.
bool Told(const std::string& shown) {
  for (const char* words : {"Cannot", "could not", "Error", "not in this packet"}) {
    if (shown.find(words) != std::string::npos) return true;
  }
  return false;
}

// pkzip ARCHIVE @LIST as the stand-in runs it, its file calls made through
// `dos`: the list read; each member found (a stat: one not found is left
// out, exit code 18) and read (a read that fails makes nothing, 2); the
// archive written beside its name and renamed over it, as libzip writes it
// (a write or a rename that fails leaves no archive, 2). The exit code.
int PackThroughLayer(FaultDos& dos, PosixDos& real, const std::string& archive, const std::string& list,
                     const std::string& workDir, const std::string& scratch) {
  std::vector<std::string> members;
  FILE* in = nullptr;
  if (!dos.Open(DosName(list), "r", &in).ok()) return 2;
  char line[256];
  while (std::fgets(line, sizeof(line), in)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) members.push_back(name);
  }
  bool listRead = !std::ferror(in);
  std::fclose(in);
  if (!listRead) return 2;
  int code = 0;
  std::vector<std::string> found;
  for (const std::string& m : members) {
    DosDirEntry entry;
    if (!dos.Stat(DosName(m), &entry).ok() || entry.directory) {
      code = 18;
      continue;
    }
    FILE* f = nullptr;
    if (!dos.Open(DosName(m), "rb", &f).ok()) return 2;
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof(buffer), f) > 0) {
    }
    bool readWhole = !std::ferror(f);
    std::fclose(f);
    if (!readWhole) return 2;
    found.push_back(m);
  }
  if (found.empty()) return 12;
  FILE* sink = std::fopen("/dev/null", "w");
  int packed = tools::Pack(LinuxPath(scratch), found, LinuxPath(workDir), sink);
  std::fclose(sink);
  if (packed != 0 && packed != 18) return packed;
  std::string bytes = ReadFile(scratch);
  const char* temp = "pkzip.tmp";
  FILE* out = nullptr;
  if (!dos.Open(DosName(temp), "wb", &out).ok()) return 2;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fclose(out) == 0 && written;
  if (!written || !dos.Rename(DosName(temp), DosName(archive)).ok()) {
    real.Remove(DosName(temp)).IgnoreError();  // a failed packer leaves no archive behind
    return 2;
  }
  return packed == 18 ? 18 : code;
}

}  // namespace

class DownloadFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("MIRLECHO");
  }

  void SetUp() override {
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", dir / "board"}), 0);
    fs::copy(dir / "board", dir / "demo", fs::copy_options::recursive);
    // DemoCallerDoor's caller record has no message-base pointer yet.
    before.lastRead = LastRead(dir / "demo");
    before.email = CallerEmail(dir / "demo");
    before.subscriptionRecords = SubscriptionRecords(dir / "demo");
  }

  // One download on a fresh demo board; `arm` arms the fault layers.
  Outcome Download(const std::function<void(FaultDos&, FaultVfs&)>& arm) {
    // The demo board names its directories by absolute path: each run
    // gets the board back at the same place.
    std::string board = dir / "board";
    fs::remove_all(board);
    fs::copy(dir / "demo", board, fs::copy_options::recursive);
    DemoCallerDoor demo(board, {"General", "Programming"});
    PosixDos& real = demo.real;
    FaultDos& faulty = demo.faulty;
    ScriptedKernel& kernel = demo.kernel;
    Outcome out;
    kernel.onStartDosProgram = [&](const std::string& command) {
      // pkzip MIRLOW.qwk @qwklist
      std::istringstream words(command);
      std::string program, archive, list;
      words >> program >> archive >> list;
      if (program != "pkzip" || list.size() < 2) return false;
      kernel.taskExitCode = static_cast<uint16_t>(
          PackThroughLayer(faulty, real, archive, list.substr(1), board + "/door", dir / "scratch.zip"));
      return true;
    };
    kernel.onStartTask = [&](const std::string& command) {
      if (command.rfind("zmsend ", 0) != 0) return false;
      out.packetSent = true;
      out.packet = Unpacked(real.HostPath(DosName(command.substr(7))).str(), dir / "received");
      return true;
    };
    // Email, public messages, no bulletins, no file lists, both networks,
    // Zmodem, no retry, set the pointers: each answer typed when its
    // question shows (typed ahead, the area scan would take it as a key).
    for (const auto& [prompt, answer] : std::vector<std::pair<const char*, const char*>>{
             {"Collect new email", "y"},     {"Collect new public", "y"}, {"Collect new bulletins", "n"},
             {"Collect new File", "n"},      {"Collect new FidoNet", "y"}, {"Collect new HobbyNet", "y"},
             {"Download with", "z"},         {"try again", "n"},          {"Set High Msg Pointers", "y"}}) {
      kernel.Answer(prompt, answer);
    }
    Door& door = demo.Start();
    faulty.ResetCounts();
    demo.store.ResetCount();
    arm(faulty, demo.store);
    out.ended = DownloadPacket(door).IsEnded();
    for (int op = 0; op < kFaultOpCount; ++op) counts[op] = faulty.Count(static_cast<FaultOp>(op));
    storeWrites = demo.store.writes();
    out.fault = FirstFault(faulty, demo.store);
    faulty.Disarm();
    demo.store.Disarm();
    out.shown = kernel.shown;
    out.pointersSet = kernel.shown.find("High Msg Read") != std::string::npos;
    out.after.lastRead = LastRead(board);
    out.after.email = CallerEmail(board);
    out.after.subscriptionRecords = SubscriptionRecords(board);
    const CallerRecord caller(kernel.UserRecord(0));
    out.after.messageBaseDay = caller.messageBaseDate();
    out.after.messageBaseTime = caller.messageBaseTime();
    return out;
  }

  // What a download with a fault came to that it must not, against the
  // clean one: each a sentence.
  std::vector<std::string> Faults(Outcome& clean, Outcome& out) {
    std::vector<std::string> faults;
    auto check = [&](bool sound, const std::string& what) {
      if (!sound) faults.push_back(what);
    };
    // Whatever happened, the pointer and mark files are whole.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir / "board", ec)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      std::string parent = e.path().parent_path().filename().string();
      if (parent == "qhigh" && name.find('.') == std::string::npos) {
        check(e.file_size() == kHighPointersSize, "a torn pointer file " + e.path().string());
      }
      if (name == "mirlow.msg" || name == "1.msg") {
        // 190 as the door writes it, 191 as the tosser does, 270 as created.
        check(e.file_size() == 190 || e.file_size() == 191 || e.file_size() == 270,
              "a torn mark file " + e.path().string() + " of " + std::to_string(e.file_size()) + " bytes");
      }
    }
    // Each network keeps one subscription record of the caller's.
    check(out.after.subscriptionRecords == before.subscriptionRecords, "a subscription record doubled or lost");
    bool told = Told(out.shown);
    if (!out.packetSent) {
      // Nothing sent: the caller is told, and nothing moved.
      check(out.ended || told, "no packet and nothing said");
      check(!out.pointersSet, "pointers set without a packet");
      check(out.after == before, "pointers moved, nothing sent");
      return faults;
    }
    // A messages.dat that could not be written whole never goes out.
    check(out.fault.find("to messages.dat") == std::string::npos, "a messages.dat not written whole was sent");
    // Every message sent is a whole message of the board, none twice.
    std::vector<std::string> offeredList = MessagesOf(clean.packet["messages.dat"]);
    std::multiset<std::string> offered(offeredList.begin(), offeredList.end());
    std::vector<std::string> sent = MessagesOf(out.packet["messages.dat"]);
    for (const std::string& m : sent) {
      auto it = offered.find(m);
      check(it != offered.end(), "a message not on the board, torn or twice: " + Trimmed(m.substr(0, 71)));
      if (it != offered.end()) offered.erase(it);
    }
    check(offered.empty() || told, "messages missing and nothing said");
    // No email is marked read that the packet lacks.
    std::multiset<std::string> emailSent;
    for (const std::string& m : sent) {
      if (ConferenceOf(m) == 0) emailSent.insert(Trimmed(m.substr(kQwkSubjectOffset, kQwkSubjectWidth)));
    }
    check(out.after.email.size() == before.email.size(), "email records gained or lost");
    for (size_t i = 0; i < before.email.size() && i < out.after.email.size(); ++i) {
      if (before.email[i].second == 0 || out.after.email[i].second != 0) continue;
      std::string subject = Trimmed(before.email[i].first.substr(0, kQwkSubjectWidth));
      check(emailSent.count(subject) > 0, "email \"" + subject + "\" marked read, not sent");
    }
    // The message-base pointer moves only with every conference message.
    auto hostMessages = [](const std::vector<std::string>& messages) {
      std::multiset<std::string> host;
      for (const std::string& m : messages) {
        if (ConferenceOf(m) >= 1 && ConferenceOf(m) <= 2) host.insert(m);
      }
      return host;
    };
    if (out.after.messageBaseDay != before.messageBaseDay || out.after.messageBaseTime != before.messageBaseTime) {
      check(hostMessages(sent) == hostMessages(offeredList), "the message-base pointer moved past conference messages not sent");
    }
    // No area's pointer passes a message the caller did not get: one that
    // is there but cannot be opened (a failing disk, a lock held through
    // every retry) stops its area's collection there. Every message
    // control.dat names is the message of that area on the board (one
    // whose network could not be read when control.dat was written goes
    // unnamed).
    std::set<std::pair<std::string, int>> cleanEcho = EchoMessages(clean.packet);
    std::set<std::pair<std::string, int>> got = EchoMessages(out.packet);
    for (const auto& message : got) {
      if (message.first.empty()) continue;
      check(cleanEcho.count(message) > 0,
              message.first + " " + std::to_string(message.second) + " is no message of that area");
    }
    for (const auto& [tag, number] : cleanEcho) {
      auto last = out.after.lastRead.find(tag);
      bool passed = last != out.after.lastRead.end() && number > before.lastRead[tag] && number <= last->second &&
                    !got.count({tag, number});
      check(!passed, tag + " " + std::to_string(number) + ": the pointer passed it, not received");
    }
    // A run that told of no trouble ends where a clean run ends.
    if (!told) {
      // (The sysop's files and the indexes may be missing: a reader makes do.)
      check(out.packet["messages.dat"] == clean.packet["messages.dat"] &&
                WithoutPacketTime(out.packet["control.dat"]) == WithoutPacketTime(clean.packet["control.dat"]),
            "a packet unlike the clean one, nothing said");
      check(out.after == clean.after, "pointers unlike the clean run's, nothing said");
    }
    return faults;
  }

  TempDir dir;
  CallerState before;
  int counts[kFaultOpCount] = {};
  int storeWrites = 0;
};

class DownloadFaultTableTest : public DownloadFaultTest, public ::testing::WithParamInterface<FaultCase> {};

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFaultTableTest, ::testing::ValuesIn(kFaultCases), FaultCaseName);

TEST_P(DownloadFaultTableTest, AFaultAtAnyCallLosesNothingAndSendsNoShortPacketUntold) {
  const FaultCase& c = GetParam();
  Outcome clean = Download([](FaultDos&, FaultVfs&) {});
  ASSERT_TRUE(clean.packetSent) << clean.shown;
  ASSERT_TRUE(clean.pointersSet) << clean.shown;
  ASSERT_FALSE(Told(clean.shown)) << clean.shown;
  ASSERT_TRUE(clean.packet.count("messages.dat")) << clean.shown;
  ASSERT_GT(EchoMessages(clean.packet).size(), 3u);
  ASSERT_NE(clean.after.email, before.email);
  ASSERT_NE(clean.after.messageBaseDay, before.messageBaseDay);
  int cleanCounts[kFaultOpCount];
  std::copy(std::begin(counts), std::end(counts), cleanCounts);
  int points = FaultPoints(c, cleanCounts, storeWrites);
  PrintCallCounts("download", cleanCounts, storeWrites);

  // What each fault came to, for the report.
  std::map<std::string, int> tally;
  for (int nth = 1; nth <= points; ++nth) {
    Outcome out = Download([&](FaultDos& f, FaultVfs& s) { ArmFault(c, nth, f, s); });
    std::vector<std::string> faults = Faults(clean, out);
    for (const std::string& fault : faults) {
      ADD_FAILURE() << out.fault << ": " << fault << "; the caller was shown:\n" << out.shown;
    }
    if (out.ended) {
      ++tally["the door ended"];
    } else if (!out.packetSent) {
      ++tally["no packet sent"];
    } else if (out.packet == clean.packet) {
      ++tally[out.after == clean.after ? "the whole packet sent, every pointer set"
                                       : "the whole packet sent, some pointers not set"];
    } else {
      ++tally[out.packet["messages.dat"] == clean.packet["messages.dat"] ? "a packet with all messages, a member short"
                                                                           : "a packet with messages missing"];
    }
  }
  for (const auto& [what, n] : tally) std::printf("  %s: %-56s %d\n", c.name, what.c_str(), n);
}

// The whole download on a disk full from the start: no packet, a clear
// word to the caller, nothing moved.
TEST_F(DownloadFaultTest, OnADiskFullFromTheStartNothingIsSentAndNothingMoves) {
  Outcome clean = Download([](FaultDos&, FaultVfs&) {});
  ASSERT_TRUE(clean.packetSent) << clean.shown;
  Outcome out = Download(FillDisk);
  for (const std::string& fault : Faults(clean, out)) ADD_FAILURE() << fault << "; the caller was shown:\n" << out.shown;
  EXPECT_FALSE(out.packetSent) << out.shown;
  EXPECT_TRUE(out.after == before) << out.shown;
}

}  // namespace qwk::test
