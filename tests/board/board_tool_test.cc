// The mirlow board tool as a sysop uses it.
#include <filesystem>
#include <sstream>

#include "door_fixture.h"
#include "e2e/process.h"
#include "platform/shared_memory.h"

namespace qwk::test {

class BoardToolTest : public ::testing::Test {
 protected:
  int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), Bin("mirlow"));
    return RunProgram(args, out);
  }
  TempDir dir;
};

TEST_F(BoardToolTest, InitMakesAWorkingBoard) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", board, "--lines", "6"}), 0);
  for (const char* f : {"board.db", "shared.mem", "kernel.lock", "programs.cfg", "door/control.dat",
                        "door/door.id", "door/hello.txt", "door/welcome.txt", "door/goodbye.txt",
                        "door/qwk.cfg", "door/qwk", "door/mail", "door/qhigh", "door/bull"}) {
    EXPECT_TRUE(std::filesystem::exists(board + "/" + f)) << f;
  }
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(board + "/shared.mem", &error)) << error;
  EXPECT_EQ(shared.lines(), 6);
  // MultiMail needs "=" in each of the first three lines of door.id.
  std::string id = ReadFile(board + "/door/door.id");
  EXPECT_EQ(id.substr(0, id.find("\r\n")).find('='), 5u);
  EXPECT_EQ(ReadFile(board + "/door/control.dat").find("Mirlow BBS\r\n"), 0u);
}

TEST_F(BoardToolTest, InitRefusesWhatIsNotNew) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", board}), 0);
  std::string out;
  EXPECT_EQ(Mirlow({"init", board}), 1);
  EXPECT_EQ(Mirlow({"init", dir / "c", "--lines", "0"}), 1);
  EXPECT_EQ(Mirlow({"init", dir / "c", "--lines", "65"}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "c/board.db"));
}

TEST_F(BoardToolTest, CallersAndConferences) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", board}), 0);
  for (const char* n : {"0", "1", "5"}) ASSERT_EQ(Mirlow({"conference", "add", board, n, "Chat"}), 0);
  ASSERT_EQ(Mirlow({"user", "add", board, "Ann Caller", "--second", "Ann", "--read", "0,1,5", "--flags", "0x20",
                    "--bulletin-file"}),
            0);
  std::string out;
  ASSERT_EQ(Mirlow({"user", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"name\":\"Ann Caller\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"stem\":\"ANNCALLE\""), std::string::npos);
  EXPECT_NE(out.find("\"read\":\"0,1,5\""), std::string::npos);
  EXPECT_NE(out.find("\"flags\":32"), std::string::npos);
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(board + "/shared.mem", &error));
  EXPECT_STREQ(reinterpret_cast<char*>(shared.SystemRecord() + kConferenceTableOffset + 5 * kConferenceEntrySize),
               "Chat");
}

TEST_F(BoardToolTest, BadInputIsRefusedWithNothingChanged) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", board}), 0);
  ASSERT_EQ(Mirlow({"user", "add", board, "Ann"}), 0);
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"user", "add", board, "ann"}},                              // the same name in other case
      {{"user", "add", board, "Bob", "--stem", "../etc"}},          // a stem names files
      {{"user", "add", board, "Bob", "--stem", "TOOLONGSTEM"}},
      {{"user", "add", board, "Bob", "--read", "0,64"}},
      {{"user", "add", board, std::string(32, 'x')}},
      {{"user", "add", dir / "none", "Bob"}},
      {{"conference", "add", board, "64", "Too far"}},
      {{"conference", "add", board, "1", std::string(30, 'n')}},
      {{"frobnicate", board}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Mirlow(c.args, &out), 1) << c.args[0] << " " << c.args.back();
  }
  std::string out;
  Mirlow({"user", "list", board}, &out);
  EXPECT_EQ(out.find("Bob"), std::string::npos);
}

// An option a verb does not know, or a name of something the board does not
// have, is refused with a reason; nothing is made or changed.
TEST_F(BoardToolTest, UnknownOptionsAndNamesAreRefused) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  std::string before;
  ASSERT_EQ(Mirlow({"subscription", "list", board, "FidoNet", "--user", "Demo Caller", "--json"}, &before), 0);
  struct Case {
    std::vector<std::string> args;
    const char* reason;  // in the error
  } cases[] = {
      {{"init", dir / "c", "--name", "My BBS"}, "unknown option --name"},
      {{"init", dir / "c", "--bogus"}, "unknown option --bogus"},
      {{"init", dir / "c", "--lines=4", "--demo", "--bogus=1"}, "unknown option --bogus"},
      {{"user", "add", board, "Bob", "--secnd", "B"}, "unknown option --secnd"},
      {{"user", "add", board, "Bob", "--read", "0,9"}, "conference 9"},
      {{"user", "list", board, "--jsn"}, "unknown option --jsn"},
      {{"email", "list", board, "--from", "Sysop"}, "unknown option --from"},
      {{"conference", "list", board, "--all"}, "unknown option --all"},
      {{"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "NOSUCH"}, "no area NOSUCH"},
      {{"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--lastread", "3"},
       "unknown option --lastread"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), Bin("mirlow"));
    Process p(argv, false, true);
    p.CloseInput();
    EXPECT_EQ(p.Wait(30), 1) << line << "\n" << p.output;
    EXPECT_NE(p.output.find(c.reason), std::string::npos) << line << "\n" << p.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
  std::string out;
  Mirlow({"user", "list", board}, &out);
  EXPECT_EQ(out.find("Bob"), std::string::npos) << out;
  ASSERT_EQ(Mirlow({"subscription", "list", board, "FidoNet", "--user", "Demo Caller", "--json"}, &out), 0);
  EXPECT_EQ(out, before);
}

TEST_F(BoardToolTest, EveryVerbHasHelp) {
  std::string overview;
  ASSERT_EQ(Mirlow({"--help"}, &overview), 0);
  // Each verb line of the overview: "  <verb words>   <usage>".
  std::istringstream lines(overview);
  std::string line;
  int verbs = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) != 0) continue;
    std::string verb = line.substr(2, 18);
    while (!verb.empty() && verb.back() == ' ') verb.pop_back();
    std::vector<std::string> args;
    std::istringstream words(verb);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    std::string out;
    EXPECT_EQ(Mirlow(args, &out), 0) << verb;
    EXPECT_EQ(out.find("usage: mirlow " + verb), 0u) << verb;
    ++verbs;
  }
  EXPECT_GT(verbs, 0);
}

}  // namespace qwk::test
