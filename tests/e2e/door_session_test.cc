// The door as a caller meets it: the real mirlow and qwkdoor programs on a
// pseudo-terminal, on a board made by mirlow.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

class DoorSessionTest : public ::testing::Test {
 protected:
  static constexpr const char* kMenu =
      "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r\n: ";
  static constexpr const char* kBanner = "Mirlow QWK Format Offline Mail Reader,  Version 2.10, Apr 02 1994\r\n";

  void SetUp() override {
    board = dir / "board";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}, &out), 0) << out;
  }
  std::vector<std::string> Run(int line, const std::string& user = "Demo Caller") {
    return {Bin("mirlow"), "run", board, "--line", std::to_string(line), "--user", user};
  }
  // The door started by hand in line `line`'s directory, beside whatever
  // runs there (not through mirlow run, which lets one caller on a line).
  std::vector<std::string> DoorIn(int line) {
    std::string n = std::to_string(line);
    return {"/bin/sh", "-c", "cd '" + board + "/door." + n + "' && MIRLOW_BOARD='" + board + "' MIRLOW_LINE=" + n +
                                 " exec '" + Bin("qwkdoor") + "' ."};
  }

  TempDir dir;
  std::string board;
};

TEST_F(DoorSessionTest, BannerMenuAndQuit) {
  Process door(Run(0));
  ASSERT_TRUE(door.WaitFor(kMenu)) << door.output;
  EXPECT_EQ(door.output.find(std::string(kBanner) + "\r\n" + kMenu), 0u) << door.output;
  door.Send("q\r");
  EXPECT_TRUE(door.WaitFor("Resetting...\r\n")) << door.output;
  EXPECT_EQ(door.Wait(), 0);
  // The typed answer was echoed.
  EXPECT_NE(door.output.find(": q\r\n"), std::string::npos);
}

TEST_F(DoorSessionTest, DoorsOnTwoLinesRunAtOnce) {
  Process first(Run(0));
  ASSERT_TRUE(first.WaitFor(kMenu)) << first.output;
  Process second(Run(1, "Sysop"));
  EXPECT_TRUE(second.WaitFor(kMenu)) << second.output;
  EXPECT_EQ(second.output.find("currently in use"), std::string::npos) << second.output;
  // Each in its own working directory.
  EXPECT_TRUE(std::filesystem::is_directory(board + "/door.0/mail"));
  EXPECT_TRUE(std::filesystem::is_directory(board + "/door.1/mail"));
  second.Send("q\r");
  EXPECT_EQ(second.Wait(), 0);
  first.Send("Q\r");
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(DoorSessionTest, ASecondDoorInALinesDirectoryIsRefused) {
  Process first(Run(0));
  ASSERT_TRUE(first.WaitFor(kMenu)) << first.output;
  Process second(DoorIn(0));
  EXPECT_TRUE(second.WaitFor("The Mirlow QWK door is currently in use.\r\nPlease try again in a few seconds.\r\n"))
      << second.output;
  EXPECT_EQ(second.Wait(), 0);
  first.Send("Q\r");
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(DoorSessionTest, ClosingTheTerminalEndsTheDoorAndLogsTheCallerOff) {
  {
    Process door(Run(0));
    ASSERT_TRUE(door.WaitFor(kMenu)) << door.output;
    door.HangUp();
    EXPECT_EQ(door.Wait(), 0);
  }
  // The line is free and its directory too.
  Process again(Run(0));
  EXPECT_TRUE(again.WaitFor(kMenu)) << again.output;
  Process other(Run(2, "Sysop"));
  EXPECT_TRUE(other.WaitFor(kMenu)) << other.output;
  other.Send("q\r");
  EXPECT_EQ(other.Wait(), 0);
  again.HangUp();
  EXPECT_EQ(again.Wait(), 0);
}

TEST_F(DoorSessionTest, TwoDoorsStartedAtOnceInOneDirectoryCannotBothPass) {
  {
    // mirlow run makes the line's directory.
    Process first(Run(0));
    ASSERT_TRUE(first.WaitFor(kMenu)) << first.output;
    first.Send("q\r");
    EXPECT_EQ(first.Wait(), 0);
  }
  for (int round = 0; round < 5; ++round) {
    Process a(DoorIn(0), false);
    Process b(DoorIn(0), false);
    bool aMenu = false, bMenu = false, aBusy = false, bBusy = false;
    for (int i = 0; i < 200 && !((aMenu || aBusy) && (bMenu || bBusy)); ++i) {
      aMenu = a.WaitFor("[Q]uit", 0);
      bMenu = b.WaitFor("[Q]uit", 0);
      aBusy = a.WaitFor("currently in use", 0);
      bBusy = b.WaitFor("currently in use", 0);
      usleep(20000);
    }
    EXPECT_NE(aMenu, bMenu) << "round " << round << "\nA: " << a.output << "\nB: " << b.output;
    EXPECT_NE(aBusy, bBusy);
    a.CloseInput();
    b.CloseInput();
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
  }
}

TEST_F(DoorSessionTest, MirlowRunRefusesBadLogOns) {
  Process busy(Run(0));
  ASSERT_TRUE(busy.WaitFor(kMenu));
  struct Case {
    std::vector<std::string> argv;
    const char* message;
  } cases[] = {
      {Run(1, "Nobody"), "no caller named 'Nobody'"},
      {Run(4), "out of range"},
      {Run(0, "Sysop"), "line 0 is already in use"},
      {{Bin("mirlow"), "run", dir / "none", "--line", "0", "--user", "Sysop"}, "no board"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    Process p(c.argv, false, true);
    EXPECT_EQ(p.Wait(), 1);
    // mirlow's reason, and nothing else: the door never started.
    EXPECT_EQ(p.output.rfind("mirlow: ", 0), 0u) << p.output;
    EXPECT_NE(p.output.find(c.message), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("Mirlow QWK"), std::string::npos) << p.output;
  }
  // The running door is unaffected.
  busy.Send("q\r");
  EXPECT_EQ(busy.Wait(), 0);
}

namespace {

// The first child of a process, 0 when it has none.
pid_t ChildOf(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  long child = 0;
  in >> child;
  return static_cast<pid_t>(child);
}

// True while the process exists and has not ended (a zombie has ended).
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

}  // namespace

TEST_F(DoorSessionTest, ADoorEndsWithItsLineAndHoldsTheLineWhileItLives) {
  Process run(Run(0));
  ASSERT_TRUE(run.WaitFor(kMenu)) << run.output;
  pid_t door = ChildOf(run.pid());
  ASSERT_GT(door, 0);
  // Stopped, the door cannot end yet: the line must stay taken even after
  // its mirlow run is killed.
  ASSERT_EQ(kill(door, SIGSTOP), 0);
  ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  {
    Process second(Run(0, "Sysop"), false);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(second.output, "");  // refused before any door started
  }
  // Let it go on: the death of its mirlow run was a hang-up.
  ASSERT_EQ(kill(door, SIGCONT), 0);
  for (int i = 0; i < 500 && Alive(door); ++i) usleep(10000);
  EXPECT_FALSE(Alive(door));
  // Now the line is free again, and the door on every other line too.
  Process other(Run(1, "Sysop"));
  EXPECT_TRUE(other.WaitFor(kMenu)) << other.output;
  other.Send("q\r");
  EXPECT_EQ(other.Wait(), 0);
  Process third(Run(0, "Sysop"));
  EXPECT_TRUE(third.WaitFor(kMenu)) << third.output;
  third.Send("q\r");
  EXPECT_EQ(third.Wait(), 0);
}

TEST(DoorWithoutBoardTest, SaysTheBbsIsNotRunning) {
  std::string out;
  unsetenv("MIRLOW_BOARD");
  EXPECT_EQ(RunProgram({Bin("qwkdoor")}, &out), 0);
  EXPECT_EQ(out, "Mirlow BBS not running.\n");
}

}  // namespace qwk::test
