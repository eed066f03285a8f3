// The door killed (SIGKILL) at the points where it changes files, on a demo
// board, and the board checked after each kill: the record store passes its
// integrity check, no pointer, bulletin, subscription or mark file is torn,
// and the door run again finishes the job as if nothing had happened.
//
// The points are the system calls that change a file (tests/e2e/
// syscall_killer.h). `make test` kills at a few fixed ones; KILL_POINTS=all
// (environment) kills at every one in turn.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "door_fixture.h"
#include "e2e/process.h"
#include "e2e/syscall_killer.h"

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
    if ((name == "mirlow.msg" || name == "1.msg") && size != 190 && size != 191 && size != 270) {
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
