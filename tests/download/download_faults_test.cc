// The download (choice D) on a demo board with a fault at each file call in
// turn: every open, create, lock, write, remove and rename the download
// makes fails once, as a full disk, a failing disk or a held lock makes it
// fail. Whatever fails, the pointer and mark files stay whole, a packet not
// made is reported and moves no pointer, and a messages.dat that could not
// be written whole is never sent. What else each fault came to is counted
// and printed (the faults that still reach the caller are listed there).
//
// The packer runs in this process (the pkzip stand-in's own code); the
// protocol transfer is taken as done.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sqlite3.h>

#include <set>

#include "areas/subscriptions.h"
#include "areas/test_records.h"
#include "packet/qwk_header.h"
#include "context/door.h"
#include "demo_caller_door.h"
#include "door_fixture.h"
#include "fault_cases.h"
#include "download/download_packet.h"
#include "e2e/process.h"
#include "platform/fault_dos.h"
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
  int code = tools::Unpack(archive, scratch, tools::UnzipOptions{}, sink);
  std::fclose(sink);
  if (code != 0) return members;
  for (const auto& e : fs::directory_iterator(scratch)) members[e.path().filename().string()] = ReadFile(e.path());
  return members;
}

// Thrown by the kernel's end hook, so that a door that ends (as it does when
// it cannot write control.dat) ends only this run, not the test.
struct DoorEnded {};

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

struct Outcome {
  std::string shown;
  bool ended = false;
  std::map<std::string, int> lastRead;  // afterwards
  bool packetSent = false;   // the transfer was started
  bool pointersSet = false;  // the caller's pointers moved
  std::map<std::string, std::string> packet;  // what the caller received
};

}  // namespace

class DownloadFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("MIRLECHO");
  }

  // One download on a fresh demo board; `arm` arms the fault layer.
  Outcome Download(const std::function<void(FaultDos&)>& arm, FaultDos** seen = nullptr) {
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
      // pkzip MIRLOW.qwk @qwklist, run as the stand-in would run it.
      std::istringstream words(command);
      std::string program, archive, list;
      words >> program >> archive >> list;
      if (program != "pkzip" || list.size() < 2) return false;
      std::ifstream in(real.HostPath(list.substr(1).c_str()));
      std::vector<std::string> members;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) members.push_back(line);
      }
      FILE* sink = std::fopen("/dev/null", "w");
      tools::Pack(real.HostPath(archive.c_str()), members, board + "/door", sink);
      std::fclose(sink);
      return true;
    };
    kernel.onStartTask = [&](const std::string& command) {
      if (command.rfind("zmsend ", 0) != 0) return false;
      out.packetSent = true;
      out.packet = Unpacked(real.HostPath(command.substr(7).c_str()), dir / "received");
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
    kernel.onEnd = [](int) { throw DoorEnded{}; };
    arm(faulty);
    try {
      DownloadPacket(door);
    } catch (const DoorEnded&) {
      out.ended = true;
    }
    out.shown = kernel.shown;
    out.lastRead = LastRead(board);
    out.pointersSet = kernel.shown.find("High Msg Read") != std::string::npos;
    if (seen) {
      for (int op = 0; op < kFaultOpCount; ++op) counts[op] = faulty.Count(static_cast<FaultOp>(op));
      fired = faulty.firedAt();
    }
    return out;
  }

  void SetUp() override {
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", dir / "board"}), 0);
    fs::copy(dir / "board", dir / "demo", fs::copy_options::recursive);
  }

  TempDir dir;
  int counts[kFaultOpCount] = {};
  std::vector<std::string> fired;
};

TEST_F(DownloadFaultTest, AFaultAtAnyCallLeavesFilesWholeAndNeverSendsAShortMessagesFile) {
  FaultDos* none = nullptr;
  Outcome clean = Download([](FaultDos&) {}, &none);
  ASSERT_TRUE(clean.packetSent) << clean.shown;
  ASSERT_TRUE(clean.pointersSet) << clean.shown;
  ASSERT_TRUE(clean.packet.count("messages.dat")) << clean.shown;
  std::set<std::pair<std::string, int>> cleanEcho = EchoMessages(clean.packet);
  ASSERT_GT(cleanEcho.size(), 3u);
  std::map<std::string, int> before = LastRead(dir / "demo");
  int cleanCounts[kFaultOpCount];
  std::copy(std::begin(counts), std::end(counts), cleanCounts);
  PrintCallCounts("download", cleanCounts);

  // What each fault came to, for the report.
  std::map<std::string, int> tally;
  std::vector<std::string> silent;  // faults that reached the caller unreported
  for (const FaultCase& c : kFaultCases) {
    for (int nth = 1; nth <= cleanCounts[static_cast<int>(c.op)]; ++nth) {
      FaultDos* seen = nullptr;
      Outcome out = Download([&](FaultDos& f) { f.FailNth(c.op, nth, c.error); }, &seen);
      std::string where = fired.empty() ? std::string("(not reached)") : fired[0];
      SCOPED_TRACE(where);
      std::string kind = FaultOpName(c.op);
      bool sameMessages = out.packet.count("messages.dat") &&
                          out.packet["messages.dat"] == clean.packet["messages.dat"];
      bool told = out.shown.find("Cannot") != std::string::npos || out.shown.find("could not") != std::string::npos ||
                  out.shown.find("Error") != std::string::npos;
      if (out.ended) {
        ++tally[kind + ": the door ended"];
      } else if (!out.packetSent) {
        ++tally[kind + ": no packet sent"];
        EXPECT_TRUE(told) << "no packet and nothing said:\n" << out.shown;
        EXPECT_FALSE(out.pointersSet);
      } else if (out.packet == clean.packet) {
        ++tally[kind + ": the whole packet sent"];
      } else {
        ++tally[kind + (sameMessages ? ": a packet with all messages, another member short"
                                     : ": a packet with messages missing")];
        if (!told) {
          ++tally[kind + ":   ... sent without a word to the caller"];
          silent.push_back(where);
        }
      }
      // The two files of the packet agree on the conference numbers, even
      // when a network's CONFIG.DOG or AREAS.BBS failed to open for one of
      // the loads: every message control.dat names is the message of that
      // area on the board (one whose network's list could not be read when
      // control.dat was written goes unnamed).
      std::set<std::pair<std::string, int>> got = EchoMessages(out.packet);
      for (const auto& message : got) {
        if (message.first.empty()) continue;
        EXPECT_TRUE(cleanEcho.count(message)) << message.first << " " << message.second << " is no message of that area";
      }
      // No area's pointer passes a message the caller did not get: one
      // that is there but cannot be opened (a failing disk, a lock held
      // through every retry) stops its area's collection there.
      for (const auto& [tag, number] : cleanEcho) {
        bool passed = number > before[tag] && number <= out.lastRead[tag] && !got.count({tag, number});
        EXPECT_FALSE(passed) << tag << " " << number << ": the pointer passed it, not received";
      }
      // A messages.dat that could not be written whole never goes out.
      if (where.find("to messages.dat") != std::string::npos) {
        EXPECT_FALSE(out.packetSent) << out.shown;
        EXPECT_FALSE(out.pointersSet) << out.shown;
      }
      if (!sameMessages && out.pointersSet) ++tally[kind + ":   ... pointers moved, past nothing lost"];
      // Whatever happened, the pointer and mark files are whole.
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(dir / "board", ec)) {
        if (!e.is_regular_file()) continue;
        std::string name = e.path().filename().string();
        std::string parent = e.path().parent_path().filename().string();
        if (parent == "qhigh" && name.find('.') == std::string::npos) {
          EXPECT_EQ(e.file_size(), kHighPointersSize) << e.path();
        }
        if (name == "mirlow.msg" || name == "1.msg") {
          // 190 as the door writes it, 191 as the tosser does, 270 as created.
          EXPECT_TRUE(e.file_size() == 190 || e.file_size() == 191 || e.file_size() == 270)
              << e.path() << " " << e.file_size();
        }
      }
    }
  }
  for (const auto& [what, n] : tally) std::printf("  %-70s %d\n", what.c_str(), n);
  std::printf("download faults that reached the caller's packet unreported:\n");
  for (const std::string& s : silent) std::printf("    %s\n", s.c_str());
}

}  // namespace qwk::test
