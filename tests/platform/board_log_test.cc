// The board's log: whole lines from many writers at once, never a failure
// for the writer, and mirlow's view of it.
#include "platform/board_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

// AppendBoardLog adds an event as one line with its time, line number and caller, ReadBoardLog
// returns the lines, and the mirlow program prints them. Here eight processes write to one log at
// once, and the parent reads it after all of them have ended. The later tests cover control
// characters, a log that cannot be opened, and the output of the log command.
TEST(BoardLogTest, LinesOfManyProcessesNeverInterleave) {
  TempDir board;
  constexpr int kWriters = 8, kLines = 150;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      // Letter and length both follow from the writer, from 300 a's to 580 h's, so a torn or mixed
      // line cannot match.
      std::string text(300 + 40 * w, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) {
        // _exit ends the child without running the destructors and exit handlers it inherited; the
        // parent still needs the directory.
        if (!AppendBoardLog(board.path(), w, "Caller " + std::to_string(w), text)) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // A count of 0 asks for the whole log, here 8 * 150 = 1200 lines.
  std::vector<std::string> lines = ReadBoardLog(board.path(), 0);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines));
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d line (\d) Caller (\d): ([a-h]+))");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 80);
    int w = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), w);
    EXPECT_EQ(m[3].str(), std::string(300 + 40 * w, static_cast<char>('a' + w)));
  }
}

TEST(BoardLogTest, OneEventIsOneLineAndAnUnwritableLogIsPassedOver) {
  TempDir board;
  EXPECT_TRUE(AppendBoardLog(board.path(), -1, "", "two\nlines\r and a tab\t"));
  std::vector<std::string> lines = ReadBoardLog(board.path(), 0);
  ASSERT_EQ(lines.size(), 1u);
  // Line -1 and an empty caller are each shown as a dash. Every control character becomes one
  // blank, so the return and the blank after it leave two.
  EXPECT_NE(lines[0].find(" - -: two lines  and a tab "), std::string::npos) << lines[0];
  // The directory does not exist: the writer gets false and the reader an empty list, with no
  // exception from either.
  EXPECT_FALSE(AppendBoardLog(board / "no/such/board", 0, "x", "lost"));
  EXPECT_TRUE(ReadBoardLog(board / "no/such/board", 5).empty());
}

TEST(BoardLogTest, MirlowShowsTheLogOrItsTail) {
  TempDir dir;
  std::string board = dir / "board";
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", board}, &out), 0);
  ASSERT_EQ(RunProgram({Bin("mirlow"), "log", board}, &out), 0);
  EXPECT_NE(out.find("is empty"), std::string::npos) << out;
  for (int i = 1; i <= 5; ++i) AppendBoardLog(board, 2, "Ann", "event " + std::to_string(i));
  ASSERT_EQ(RunProgram({Bin("mirlow"), "log", board, "--tail", "2"}, &out), 0);
  // Two line ends for two events, so the command prints no heading or summary around them.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_NE(out.find("line 2 Ann: event 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("line 2 Ann: event 5\n"), std::string::npos) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "log", board}, &out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
  // A tail that is not a number ends with exit code 2.
  EXPECT_EQ(RunProgram({Bin("mirlow"), "log", board, "--tail", "x"}, &out), 2);
}

}  // namespace qwk::test
