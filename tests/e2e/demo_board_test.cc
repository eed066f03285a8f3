// The demo board of `make demo`, through the script the Makefile runs
// (scripts/demo_board.sh): kept between runs with what the demo caller did,
// made anew by `make demo-reset`, and never removed while a caller is on it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

namespace {

int Script(const std::vector<std::string>& words, std::string* out) {
  std::vector<std::string> argv = {std::string(QWK_SOURCE_DIR) + "/scripts/demo_board.sh"};
  argv.insert(argv.end(), words.begin(), words.end());
  Process p(argv, false, true);
  p.CloseInput();
  int code = p.Wait(60);
  *out = p.output;
  return code;
}

TEST(DemoBoardScriptTest, TheDemoBoardIsKeptAndResetOnlyWhenNoCallerIsOnIt) {
  TempDir dir;
  const std::string board = dir / "demo-board";
  std::string out;
  ASSERT_EQ(Script({"keep", QWK_BIN_DIR, board}, &out), 0) << out;
  EXPECT_TRUE(std::filesystem::is_directory(board + "/uploads/DEMOCALL")) << out;
  EXPECT_TRUE(std::filesystem::is_directory(board + "/downloads/DEMOCALL")) << out;
  // What the demo caller did since stays: here a pointer moved, a reply
  // packet waiting.
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "set", board, "Demo Caller", "--libraries", "0,3"}, &out), 0) << out;
  WriteFile(board + "/uploads/DEMOCALL/demo.rep", "a reply packet");
  ASSERT_EQ(Script({"keep", QWK_BIN_DIR, board}, &out), 0) << out;
  EXPECT_NE(out.find("Using the demo board"), std::string::npos) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"libraries\":\"0,3\""), std::string::npos) << out;
  EXPECT_EQ(ReadFile(board + "/uploads/DEMOCALL/demo.rep"), "a reply packet");

  // A caller on a line: the reset is refused and the board stays whole.
  {
    Process caller({Bin("mirlow"), "run", board, "--line", "1", "--user", "Demo Caller", "--", "/bin/sleep", "3"},
                   false, true);
    std::string who;
    for (int i = 0; i < 100; ++i) {
      RunProgram({Bin("mirlow"), "who", board}, &who);
      if (who.find("line 1  Demo Caller") != std::string::npos) break;
      usleep(50000);
    }
    ASSERT_NE(who.find("line 1  Demo Caller"), std::string::npos) << who;
    EXPECT_EQ(Script({"reset", QWK_BIN_DIR, board}, &out), 1) << out;
    EXPECT_NE(out.find("line 1 is in use"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(board + "/uploads/DEMOCALL/demo.rep"), "a reply packet");
    EXPECT_TRUE(std::filesystem::exists(board + "/board.db"));
    EXPECT_EQ(caller.Wait(30), 0) << caller.output;
  }
  // No caller: a new board, with nothing of the old.
  ASSERT_EQ(Script({"reset", QWK_BIN_DIR, board}, &out), 0) << out;
  EXPECT_FALSE(std::filesystem::exists(board + "/uploads/DEMOCALL/demo.rep"));
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"libraries\":\"0\""), std::string::npos) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "board", "show", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"bbsId\": \"DEMO\""), std::string::npos) << out;

  // A directory there that is no board is neither used nor removed by keep.
  const std::string other = dir / "other";
  WriteFile(other + "/notes.txt", "mine");
  EXPECT_EQ(Script({"keep", QWK_BIN_DIR, other}, &out), 1) << out;
  EXPECT_EQ(ReadFile(other + "/notes.txt"), "mine");
  EXPECT_EQ(Script({"frobnicate", QWK_BIN_DIR, other}, &out), 2) << out;
}

// The Makefile's demo targets run the script, and build only the programs
// the demo needs.
TEST(DemoBoardScriptTest, TheMakefileRunsTheScript) {
  std::string out;
  ASSERT_EQ(RunProgram({"/usr/bin/make", "-n", "-C", QWK_SOURCE_DIR, "demo", "BUILD=/nonexistent-build", "JOBS=1"}, &out), 0)
      << out;
  EXPECT_NE(out.find("scripts/demo_board.sh keep /nonexistent-build"), std::string::npos) << out;
  EXPECT_NE(out.find("--target mirlow qwkdoor pkzip pkunzip localsend localrecv"), std::string::npos) << out;
  EXPECT_NE(out.find("--line any --user \"Demo Caller\""), std::string::npos) << out;
  ASSERT_EQ(RunProgram({"/usr/bin/make", "-n", "-C", QWK_SOURCE_DIR, "demo-reset", "BUILD=/nonexistent-build", "JOBS=1"}, &out),
            0)
      << out;
  EXPECT_NE(out.find("scripts/demo_board.sh reset /nonexistent-build"), std::string::npos) << out;
}

// Without root and without sudo, missing packages are named with the one
// command that installs them, instead of a command that cannot run.
TEST(DemoBoardScriptTest, MissingPackagesWithoutRootOrSudoAreNamedWithTheCommand) {
  for (const char* sudo : {"/usr/bin/sudo", "/bin/sudo", "/usr/local/bin/sudo"}) {
    if (access(sudo, X_OK) == 0) GTEST_SKIP() << "sudo is installed: make would use it";
  }
  TempDir dir;
  // A user who is not root: `id -u` answers 1000.
  WriteFile(dir / "bin/id", "#!/bin/sh\necho 1000\n");
  chmod((dir / "bin/id").c_str(), 0755);
  std::string out;
  int code = RunProgram({"/usr/bin/env", "PATH=" + (dir / "bin") + ":/usr/bin:/bin", "/usr/bin/make", "-s", "-C",
                         QWK_SOURCE_DIR, "deps", "PACKAGES=qwkdoor-no-such-package"},
                        &out);
  EXPECT_NE(code, 0) << out;
  EXPECT_NE(out.find("apt-get update && apt-get install -y qwkdoor-no-such-package"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error 127"), std::string::npos) << out;
}

}  // namespace

}  // namespace qwk::test
