// The door killed (SIGKILL) at the points where it changes files, on a demo
// board, during choice S (the pointer reset), D (the download: questions,
// scan, packing, transfer, pointer writes; then the caller's email, echo
// and message-base pointers, and the next download brings all that was not
// confirmed) and U (the upload: transfer,
// unpacking, delivery), and the board checked after each kill: the record
// store passes its integrity check, no pointer, bulletin, subscription or
// mark file is torn, the pointers never move before the caller confirmed,
// and the door run again finishes the job: no reply is lost.
//
// The points are the system calls that change a file (tests/e2e/
// syscall_killer.h). `make test` kills at a few fixed ones; KILL_POINTS=all
// (environment) kills at every one in turn.
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "door_fixture.h"
#include "e2e/demo_replies.h"
#include "e2e/process.h"
#include "e2e/syscall_killer.h"
#include "packet/qwk_header.h"
#include "tools/packer.h"

namespace qwk::test {

namespace {

namespace fs = std::filesystem;

int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), Bin("mirlow"));
  return RunProgram(args, out);
}

std::vector<std::string> DoorCommand(const std::string& board) {
  return {Bin("mirlow"), "run", board, "--line", "0", "--user", "Demo Caller"};
}

// The faults of a board: each a sentence naming the file.
std::vector<std::string> BoardFaults(const std::string& board) {
  std::vector<std::string> faults;
  auto checkDatabase = [&](const fs::path& path, bool records) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      faults.push_back(path.string() + ": cannot be opened");
      sqlite3_close(db);
      return;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
      std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      if (verdict != "ok") faults.push_back(path.string() + ": " + verdict);
    } else {
      faults.push_back(path.string() + ": no integrity check");
    }
    sqlite3_finalize(q);
    q = nullptr;
    if (records && sqlite3_prepare_v2(db, "SELECT key, length(image) FROM records", -1, &q, nullptr) == SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW) {
        if (sqlite3_column_int(q, 1) != 8602) {
          faults.push_back(path.string() + ": subscription record of " +
                           reinterpret_cast<const char*>(sqlite3_column_text(q, 0)) + " is " +
                           std::to_string(sqlite3_column_int(q, 1)) + " bytes");
        }
      }
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
  };
  checkDatabase(board + "/board.db", false);
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(board, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string parent = entry.path().parent_path().filename().string();
    uintmax_t size = entry.file_size();
    if (name == "fidousr.dat") checkDatabase(entry.path(), true);
    bool inArea = entry.path().string().find("/net/") != std::string::npos;
    if (inArea && (name == "mirlow.msg" || name == "1.msg") && size != 190 && size != 191 && size != 270) {
      faults.push_back(entry.path().string() + ": mark file of " + std::to_string(size) + " bytes");
    }
    if (parent == "qhigh" && name.find('.') == std::string::npos && size != 58) {
      faults.push_back(entry.path().string() + ": pointer file of " + std::to_string(size) + " bytes");
    }
    if (parent == "bull" && name.size() > 4 && name.substr(name.size() - 4) == ".bul" && size != 64) {
      faults.push_back(entry.path().string() + ": bulletin file of " + std::to_string(size) + " bytes");
    }
  }
  return faults;
}

// The post temporaries in the board's area directories.
std::vector<std::string> PostTemporaries(const std::string& board) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(board + "/net", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("post", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// What the caller's pointers come to: the subscription list of both
// networks and the caller's email statuses.
std::string Outcome(const std::string& board) {
  std::string out, part;
  for (const char* network : {"FidoNet", "HobbyNet"}) {
    Mirlow({"subscription", "list", board, network, "--user", "Demo Caller", "--json"}, &part);
    out += part;
  }
  Mirlow({"email", "list", board, "--to", "Demo Caller", "--json"}, &part);
  return out + part;
}

// Choice S, confirmed, then quit.
const std::vector<ScriptStep> kPointerReset = {
    {"[Q]uit\r\n: ", "s\r"},
    {"Are you sure? (y/N)", "y\r"},
    {"High Message Pointers removed.\r\n", ""},
    {"[Q]uit\r\n: ", "q\r"},
};

// The points to kill at out of `total`: all of them with KILL_POINTS=all,
// else the first, the last and two between.
std::vector<int> KillPoints(int total) {
  const char* which = std::getenv("KILL_POINTS");
  std::set<int> points;
  if (which && std::string(which) == "all") {
    for (int i = 1; i <= total; ++i) points.insert(i);
  } else {
    for (int i : {1, total / 3, 2 * total / 3, total}) {
      if (i >= 1) points.insert(i);
    }
  }
  return {points.begin(), points.end()};
}

}  // namespace

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("MIRLECHO"); }
  std::string FreshBoard(const std::string& name) {
    std::string board = dir / name;
    fs::remove_all(board);
    EXPECT_EQ(Mirlow({"init", "--demo", board}), 0);
    return board;
  }
  TempDir dir;
};

TEST_F(KillTest, PointerResetKilledAtAnyPointLeavesTheBoardWholeAndIsFinishedByTheNextRun) {
  // The clean run: how many points there are and what it comes to.
  std::string clean = FreshBoard("clean");
  KillRun reference = RunAndKill(DoorCommand(clean), "qwkdoor", kPointerReset, 0);
  ASSERT_TRUE(reference.scriptDone) << reference.output;
  ASSERT_EQ(reference.doorStatus, 0) << reference.output;
  ASSERT_GT(reference.points, 3);
  EXPECT_TRUE(BoardFaults(clean).empty());
  std::string wanted = Outcome(clean);
  std::printf("pointer reset: %d kill points\n", reference.points);

  std::vector<int> points = KillPoints(reference.points);
  for (int point : points) {
    SCOPED_TRACE("killed at point " + std::to_string(point) + " of " + std::to_string(reference.points));
    std::string board = FreshBoard("board");
    KillRun killed = RunAndKill(DoorCommand(board), "qwkdoor", kPointerReset, point);
    ASSERT_TRUE(killed.killed) << killed.output;
    SCOPED_TRACE("at a " + killed.pointName);
    EXPECT_EQ(killed.doorStatus, 128 + SIGKILL);
    // mirlow run goes on, logs the caller off and exits as the door did.
    EXPECT_EQ(killed.rootStatus, 128 + SIGKILL) << killed.output;
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;

    // The caller calls again and resets the pointers once more.
    KillRun again = RunAndKill(DoorCommand(board), "qwkdoor", kPointerReset, 0);
    EXPECT_TRUE(again.scriptDone) << again.output;
    EXPECT_EQ(again.doorStatus, 0) << again.output;
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
    EXPECT_EQ(Outcome(board), wanted);
  }
}

}  // namespace qwk::test

namespace qwk::test {

// The line closed at each prompt of choice S: the door ends with exit code 0
// and leaves the board whole.
TEST_F(KillTest, HangUpAtEveryPromptOfThePointerResetEndsTheDoorCleanly) {
  for (size_t prompt = 0; prompt < 3; ++prompt) {
    SCOPED_TRACE("hung up at prompt " + std::to_string(prompt + 1));
    std::string board = FreshBoard("board");
    std::vector<ScriptStep> script(kPointerReset.begin(), kPointerReset.begin() + static_cast<long>(prompt));
    const char* prompts[] = {"[Q]uit\r\n: ", "Are you sure? (y/N)", "[Q]uit\r\n: "};
    script.push_back({prompts[prompt], "", true});
    KillRun run = RunAndKill(DoorCommand(board), "qwkdoor", script, 0);
    EXPECT_TRUE(run.scriptDone) << run.output;
    EXPECT_EQ(run.doorStatus, 0) << run.output;
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
  }
}

}  // namespace qwk::test

namespace qwk::test {

namespace {

const char kMenu[] = "[Q]uit\r\n: ";

// Choice D taking everything, Zmodem (a local copy on a demo board), no
// retry, the pointers set; then quit.
const std::vector<ScriptStep> kDownload = {
    {kMenu, "d\r"},
    {"Collect new email (y/N)?", "y\r"},
    {"Collect new public messages (y/N)?", "y\r"},
    {"Collect new bulletins (y/N)?", "y\r"},
    {"Collect new File listings (y/N)?", "y\r"},
    {"Collect new FidoNet messages? (y/N)", "y\r"},
    {"Collect new HobbyNet messages? (y/N)", "y\r"},
    {"[Z]modem or [Q]uit: ", "z\r"},
    {"try again (y/N)?", "n\r"},
    {"Set High Msg Pointers (Y/n)?", "y\r"},
    {kMenu, "q\r"},
};
constexpr int kPointersConfirmed = 10;  // steps sent once the caller said yes

// Choice U with the reply packet in the board's uploads; then quit.
const std::vector<ScriptStep> kUpload = {
    {kMenu, "u\r"},
    {"[Z]modem or [Q]uit: ", "z\r"},
    {kMenu, "q\r"},
};

// The caller's last-read numbers in both networks (the subscription lists).
std::string Subscriptions(const std::string& board) {
  std::string out, part;
  for (const char* network : {"FidoNet", "HobbyNet"}) {
    Mirlow({"subscription", "list", board, network, "--user", "Demo Caller", "--json"}, &part);
    out += part;
  }
  return out;
}

// Where the caller's download pointers stand, from the board tool: the
// last-read number of each echo area, the status of each email (by
// subject) and the message-base pointer.
struct CallerPointers {
  std::map<std::string, int> lastRead;
  std::map<std::string, int> email;
  std::string messageBase;  // "dayNumber/packedTime"
  bool operator==(const CallerPointers&) const = default;
};

CallerPointers PointersOf(const std::string& board) {
  CallerPointers p;
  std::string shown, email;
  Mirlow({"pointers", "show", board, "--user", "Demo Caller", "--json"}, &shown);
  Mirlow({"email", "list", board, "--to", "Demo Caller", "--json"}, &email);
  std::smatch m;
  if (std::regex_search(shown, m, std::regex(R"re("messageBase": \{[^}]*"dayNumber": (\d+), "packedTime": (\d+)\})re"))) {
    p.messageBase = m[1].str() + "/" + m[2].str();
  }
  std::regex area(R"re("tag": "([^"]+)", "lastRead": (\d+))re");
  for (std::sregex_iterator it(shown.begin(), shown.end(), area), end; it != end; ++it) {
    p.lastRead[(*it)[1]] = std::stoi((*it)[2]);
  }
  std::regex letter(R"re("subject": "([^"]*)".*"status": (\d+))re");
  for (std::sregex_iterator it(email.begin(), email.end(), letter), end; it != end; ++it) {
    p.email[(*it)[1]] = std::stoi((*it)[2]);
  }
  return p;
}

// The message-base position ("dayNumber/packedTime") in the caller's
// pending pointer file, BOARD/door/qhigh/democall, or "" when none is there.
std::string PendingMessageBase(const std::string& board) {
  std::string bytes = ReadFile(board + "/door/qhigh/democall");
  if (bytes.size() < 8) return "";
  auto word = [&](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  return std::to_string(word(4)) + "/" + std::to_string(word(6));
}

// A message of a packet as the caller's reader tells it: the conference's
// name, the message number and the subject.
struct PacketMessage {
  std::string conference;
  int number;
  std::string subject;
  auto operator<=>(const PacketMessage&) const = default;
};

// The messages of the packet the last download left in the demo caller's
// BOARD/downloads/DEMOCALL.
std::set<PacketMessage> DownloadedMessages(const std::string& board, const std::string& scratch) {
  std::set<PacketMessage> got;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  FILE* sink = std::fopen("/dev/null", "w");
  int code = tools::Unpack(LinuxPath(board + "/downloads/DEMOCALL/mirlow.qwk"), LinuxPath(scratch), tools::UnzipOptions{}, sink);
  std::fclose(sink);
  if (code != 0) return got;
  std::map<int, std::string> names;
  std::vector<std::string> lines;
  std::string control = ReadFile(scratch + "/control.dat");
  for (size_t at = 0, end; (end = control.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(control.substr(at, end - at));
  }
  // Line 11 holds the number of conferences less one; their number and name
  // pairs follow, then the reader's texts.
  const size_t conferences = lines.size() > 10 ? static_cast<size_t>(std::atoi(lines[10].c_str())) + 1 : 0;
  for (size_t i = 11, n = 0; n < conferences && i + 1 < lines.size(); i += 2, ++n) {
    names[std::atoi(lines[i].c_str())] = lines[i + 1];
  }
  std::string messages = ReadFile(scratch + "/messages.dat");
  for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= messages.size();) {
    QwkHeader h;
    QwkUnpackHeader(reinterpret_cast<const uint8_t*>(messages.data() + at), h);
    long blocks = std::strtol(h.blocks, nullptr, 10);
    if (blocks < 1) break;
    std::string subject(h.subject, strnlen(h.subject, kQwkSubjectWidth));
    while (!subject.empty() && subject.back() == ' ') subject.pop_back();
    got.insert({names[h.conference], std::atoi(h.number), subject});
    at += static_cast<size_t>(blocks) * kQwkBlockSize;
  }
  return got;
}

}  // namespace

TEST_F(KillTest, DownloadKilledAtAnyPointNeverMovesThePointersUnconfirmed) {
  std::string clean = FreshBoard("clean");
  std::string before = Subscriptions(clean);
  KillRun reference = RunAndKill(DoorCommand(clean), "qwkdoor", kDownload, 0);
  ASSERT_TRUE(reference.scriptDone) << reference.output;
  ASSERT_EQ(reference.doorStatus, 0) << reference.output;
  std::string after = Subscriptions(clean);
  ASSERT_NE(before, after);
  std::printf("download: %d kill points\n", reference.points);
  const CallerPointers start = PointersOf(FreshBoard("start"));
  const CallerPointers confirmed = PointersOf(clean);
  const std::set<PacketMessage> everything = DownloadedMessages(clean, dir / "packet");
  ASSERT_GT(everything.size(), 8u);
  ASSERT_EQ(start.email.size(), 2u);
  ASSERT_EQ(start.lastRead.size(), confirmed.lastRead.size());
  ASSERT_NE(start.lastRead, confirmed.lastRead);
  ASSERT_NE(confirmed.messageBase, start.messageBase);
  for (const auto& [subject, status] : confirmed.email) ASSERT_EQ(status, 0) << subject;

  for (int point : KillPoints(reference.points)) {
    SCOPED_TRACE("killed at point " + std::to_string(point) + " of " + std::to_string(reference.points));
    std::string board = FreshBoard("board");
    KillRun killed = RunAndKill(DoorCommand(board), "qwkdoor", kDownload, point);
    ASSERT_TRUE(killed.killed) << killed.output;
    SCOPED_TRACE("at a " + killed.pointName + ", " + std::to_string(killed.stepsDone) + " answers given");
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
    std::string now = Subscriptions(board);
    const CallerPointers left = PointersOf(board);
    // Before the caller confirmed, nothing moved; after it, the pointers
    // may be on their way, never past where the download takes them.
    if (killed.stepsDone < kPointersConfirmed) {
      EXPECT_EQ(now, before);
      EXPECT_TRUE(left == start) << "email, echo or message-base pointers moved unconfirmed";
    }
    for (const auto& [tag, number] : left.lastRead) {
      EXPECT_TRUE(number == start.lastRead.at(tag) || number == confirmed.lastRead.at(tag)) << tag << " at " << number;
    }
    for (const auto& [subject, status] : left.email) {
      EXPECT_TRUE(status == start.email.at(subject) || status == 0) << subject << " at " << status;
    }
    EXPECT_TRUE(left.messageBase == start.messageBase || left.messageBase == confirmed.messageBase ||
                killed.stepsDone >= kPointersConfirmed)
        << left.messageBase;
    // Once the caller confirmed, the pending pointer file holds the
    // confirmed positions until the pointers are set; a download killed
    // before that leaves it, and the next download starts from it.
    const bool baseConfirmed =
        killed.stepsDone >= kPointersConfirmed && PendingMessageBase(board) == confirmed.messageBase;
    // The caller calls again and downloads once more, to the end.
    KillRun again = RunAndKill(DoorCommand(board), "qwkdoor", kDownload, 0);
    EXPECT_EQ(again.doorStatus, 0) << again.output;
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
    // It brings everything not yet confirmed: a message left out is one
    // whose pointer had moved past it, or a message-base one the pending
    // file had confirmed.
    std::set<PacketMessage> got = DownloadedMessages(board, dir / "packet");
    for (const PacketMessage& m : everything) {
      if (got.count(m)) continue;
      bool passed = m.conference == "Private Email"
                        ? left.email.count(m.subject) && left.email.at(m.subject) == 0
                    : left.lastRead.count(m.conference)
                        ? left.lastRead.at(m.conference) >= m.number
                        : left.messageBase != start.messageBase || baseConfirmed;
      EXPECT_TRUE(passed) << m.conference << " " << m.number << " \"" << m.subject
                          << "\" is in neither download; the second one showed:\n" << again.output;
    }
    // And the caller ends where the clean download ends.
    CallerPointers end = PointersOf(board);
    EXPECT_EQ(end.lastRead, confirmed.lastRead);
    EXPECT_EQ(end.email, confirmed.email);
    EXPECT_NE(end.messageBase, start.messageBase);
  }
}

TEST_F(KillTest, UploadKilledAtAnyPointLosesNoReplyWhenUploadedAgain) {
  std::string packet = ReplyPacket(dir.path());
  std::string clean = FreshBoard("clean");
  WriteFile(clean + "/uploads/DEMOCALL/mirlow.rep", packet);
  KillRun reference = RunAndKill(DoorCommand(clean), "qwkdoor", kUpload, 0);
  ASSERT_TRUE(reference.scriptDone) << reference.output;
  ASSERT_EQ(reference.doorStatus, 0) << reference.output;
  std::map<std::string, int> once = Delivered(clean);
  for (const char* marker : kMarkers) ASSERT_EQ(once[marker], 1) << marker << "\n" << reference.output;
  std::printf("upload: %d kill points\n", reference.points);

  for (int point : KillPoints(reference.points)) {
    SCOPED_TRACE("killed at point " + std::to_string(point) + " of " + std::to_string(reference.points));
    std::string board = FreshBoard("board");
    WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
    KillRun killed = RunAndKill(DoorCommand(board), "qwkdoor", kUpload, point);
    ASSERT_TRUE(killed.killed) << killed.output;
    SCOPED_TRACE("at a " + killed.pointName);
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
    for (const auto& [marker, n] : Delivered(board)) EXPECT_LE(n, 1) << marker << " delivered twice";
    // The caller uploads the same packet again: every reply is then on the
    // board exactly once.
    WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
    KillRun again = RunAndKill(DoorCommand(board), "qwkdoor", kUpload, 0);
    EXPECT_EQ(again.doorStatus, 0) << again.output;
    for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
    // None is lost, none comes twice: a reply whose store the kill cut off
    // is found stored, or stored now, by the upload that goes on.
    std::map<std::string, int> delivered = Delivered(board);
    for (const char* marker : kMarkers) {
      EXPECT_EQ(delivered[marker], 1) << marker << "; the second upload showed:\n" << again.output;
    }
    // Nothing of a post is left beside the messages.
    for (const std::string& left : PostTemporaries(board)) ADD_FAILURE() << left << " left behind";
  }
}

// Everything a caller's replies reach on a board, as the sysop sees it: host
// email and messages (with their senders) and the area directories.
std::string BoardText(const std::string& board) {
  std::string all, part;
  Mirlow({"email", "list", board, "--text"}, &part);
  all += part;
  Mirlow({"message", "list", board, "--text"}, &part);
  all += part;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(board + "/net", ec)) {
    if (e.is_regular_file()) all += ReadFile(e.path().string());
  }
  return all;
}

// Two callers in turn on one board, each step of the first caller's upload
// killed in whichever program makes it: the door, mirlow run around it, the
// unpacker or the transfer program. The second caller then uploads and
// sends nothing; the first sends the same packet again. Every reply is on
// the board exactly once, and none of them as the second caller's.
class UploadProgramKillTest : public KillTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadProgramKillTest, LeavesEveryReplyOnceAsItsOwnSenders) {
  std::string packet = ReplyPacket(dir.path());
  const char* kOther = "Bob Second";
  auto boardWithTwoCallers = [&](const std::string& name) {
    std::string board = FreshBoard(name);
    EXPECT_EQ(Mirlow({"user", "add", board, kOther, "--read", "0,1,2"}), 0);
    return board;
  };
  const std::vector<std::string> otherCaller = {Bin("mirlow"), "run", "", "--line", "1", "--user", kOther};
  {
    const char* program = GetParam();
    std::string clean = boardWithTwoCallers("clean");
    WriteFile(clean + "/uploads/DEMOCALL/mirlow.rep", packet);
    KillRun reference = RunAndKill(DoorCommand(clean), program, kUpload, 0);
    ASSERT_TRUE(reference.scriptDone) << reference.output;
    ASSERT_GT(reference.points, 0);
    std::printf("upload, %s: %d kill points\n", program, reference.points);

    for (int point : KillPoints(reference.points)) {
      SCOPED_TRACE("killed at point " + std::to_string(point) + " of " + std::to_string(reference.points));
      std::string board = boardWithTwoCallers("board");
      WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
      KillRun killed = RunAndKill(DoorCommand(board), program, kUpload, point);
      ASSERT_TRUE(killed.killed) << killed.output;
      SCOPED_TRACE("at a " + killed.pointName);
      for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;

      // The other caller chooses U and sends nothing.
      fs::remove(board + "/uploads/DEMOCALL/mirlow.rep");
      std::vector<std::string> other = otherCaller;
      other[2] = board;
      KillRun empty = RunAndKill(other, "qwkdoor", kUpload, 0);
      EXPECT_EQ(empty.doorStatus, 0) << empty.output;
      for (const auto& [marker, n] : Delivered(board)) EXPECT_LE(n, 1) << marker << " delivered twice";

      // The first caller sends the same packet again.
      WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
      KillRun again = RunAndKill(DoorCommand(board), "qwkdoor", kUpload, 0);
      EXPECT_EQ(again.doorStatus, 0) << again.output;
      for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
      std::map<std::string, int> delivered = Delivered(board);
      for (const char* marker : kMarkers) {
        EXPECT_EQ(delivered[marker], 1) << marker << "; the other caller was shown:\n"
                                        << empty.output << "\nthe second upload:\n" << again.output;
      }
      EXPECT_EQ(BoardText(board).find(kOther), std::string::npos) << "a reply stored as " << kOther << "'s";
      for (const std::string& left : PostTemporaries(board)) ADD_FAILURE() << left << " left behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KilledIn, UploadProgramKillTest, ::testing::Values("qwkdoor", "mirlow", "pkunzip", "localrecv"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The line closed at each prompt of choices D and U: the door ends with exit
// code 0, the board is whole and the pointers have not moved.
TEST_F(KillTest, HangUpAtEveryPromptOfDownloadAndUploadEndsTheDoorCleanly) {
  std::string packet = ReplyPacket(dir.path());
  for (const auto* script : {&kDownload, &kUpload}) {
    for (size_t prompt = 1; prompt + 1 < script->size(); ++prompt) {
      SCOPED_TRACE(std::string(script == &kDownload ? "download" : "upload") + ", hung up at \"" +
                   (*script)[prompt].waitFor + "\"");
      std::string board = FreshBoard("board");
      WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
      std::string before = Subscriptions(board);
      std::vector<ScriptStep> steps(script->begin(), script->begin() + static_cast<long>(prompt));
      steps.push_back({(*script)[prompt].waitFor, "", true});
      KillRun run = RunAndKill(DoorCommand(board), "qwkdoor", steps, 0);
      EXPECT_TRUE(run.scriptDone) << run.output;
      EXPECT_EQ(run.doorStatus, 0) << run.output;
      for (const std::string& fault : BoardFaults(board)) ADD_FAILURE() << fault;
      if (script == &kDownload) {
        EXPECT_EQ(Subscriptions(board), before);
      }
    }
  }
}

}  // namespace qwk::test
