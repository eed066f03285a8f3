// The mirlow board tool as a sysop uses it.
#include <filesystem>
#include <sstream>

#include "door_fixture.h"
#include "e2e/process.h"
#include "platform/shared_memory.h"

#include <sqlite3.h>

namespace qwk::test {

class BoardToolTest : public ::testing::Test {
 protected:
  int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), Bin("mirlow"));
    return RunProgram(args, out);
  }
  // Runs mirlow with its standard error in *out too.
  int MirlowWithErrors(std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), Bin("mirlow"));
    Process p(args, false, true);
    p.CloseInput();
    int code = p.Wait(30);
    *out = p.output;
    return code;
  }
  // Runs SQL on the board's database, as an older board tool left it.
  void Sql(const std::string& board, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((board + "/board.db").c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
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
  EXPECT_EQ(Mirlow({"init", dir / "c", "--lines", "0"}), 2);
  EXPECT_EQ(Mirlow({"init", dir / "c", "--lines", "65"}), 2);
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
    int code;  // 2: the command line is malformed; 1: understood and refused
  } cases[] = {
      {{"user", "add", board, "ann"}, 1},                              // the same name in other case
      {{"user", "add", board, "Bob", "--stem", "../etc"}, 1},          // a stem names files
      {{"user", "add", board, "Bob", "--stem", "TOOLONGSTEM"}, 1},
      {{"user", "add", board, "Bob", "--read", "0,64"}, 2},
      {{"user", "add", board, std::string(32, 'x')}, 1},
      {{"user", "add", dir / "none", "Bob"}, 1},
      {{"conference", "add", board, "64", "Too far"}, 2},
      {{"conference", "add", board, "1", std::string(30, 'n')}, 1},
      {{"frobnicate", board}, 2},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Mirlow(c.args, &out), c.code) << c.args[0] << " " << c.args.back();
  }
  std::string out;
  Mirlow({"user", "list", board}, &out);
  EXPECT_EQ(out.find("Bob"), std::string::npos);
}

// The stem names a caller's pointer files (qhigh\\STEM, bull\\STEM.bul), so
// callers whose names agree in their first eight letters must not share it.
TEST_F(BoardToolTest, EveryCallerHasAStemOfItsOwn) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", board}), 0);
  struct Row {
    const char* name;
    const char* stem;  // given with --stem, or null
    int code;
    const char* shows;  // in the output: the stem taken, or the reason
  } rows[] = {
      {"Ann Readerx", nullptr, 0, "stem ANNREADE"},
      {"Ann Readery", nullptr, 0, "stem ANNREAD2"},
      {"Ann Readerz", nullptr, 0, "stem ANNREAD3"},
      {"Bob", "annread2", 1, "the stem annread2 is already Ann Readery's"},  // DOS names carry no case
      {"Carl", "ANNREAD4", 0, "stem ANNREAD4"},
      {"Ann Reader-w", nullptr, 0, "stem ANNREAD5"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"user", "add", board, row.name};
    if (row.stem) args.insert(args.end(), {"--stem", row.stem});
    std::string out;
    EXPECT_EQ(MirlowWithErrors(args, &out), row.code) << row.name << "\n" << out;
    EXPECT_NE(out.find(row.shows), std::string::npos) << row.name << "\n" << out;
  }
  std::string out;
  ASSERT_EQ(Mirlow({"user", "list", board, "--json"}, &out), 0);
  EXPECT_EQ(out.find("\nBob   "), std::string::npos) << out;  // no caller "Bob" (the demo has "Bob Coder")
  EXPECT_EQ(MirlowWithErrors({"user", "stem", board, "Carl", "AnnReadE"}, &out), 1);
  EXPECT_NE(out.find("is Ann Readerx's"), std::string::npos) << out;
}

// A board made before stems were unique may hold callers sharing one. Such a
// caller is not logged on (the pointer files would mix) until the sysop
// parts them; parting removes the shared files, of callers unknown, so each
// caller's next download starts from the pointers of the caller record.
TEST_F(BoardToolTest, CallersSharingAStemOnAnOlderBoardArePartedByTheSysop) {
  std::string board = dir / "b";
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  ASSERT_EQ(Mirlow({"user", "add", board, "Ann Readery", "--stem", "ANNY"}), 0);
  Sql(board, "DROP INDEX callers_stem; UPDATE callers SET stem = 'democall' WHERE name = 'Ann Readery';");
  WriteFile(board + "/door/qhigh/democall", std::string(58, '\x01'));
  WriteFile(board + "/door/bull/democall.bul", std::string(64, '\x01'));

  std::string out;
  for (const char* name : {"Ann Readery", "Demo Caller"}) {
    EXPECT_EQ(MirlowWithErrors({"run", board, "--line", "0", "--user", name, "--", "/bin/true"}, &out), 1) << name;
    EXPECT_NE(out.find("shares the stem"), std::string::npos) << name << "\n" << out;
  }
  ASSERT_EQ(Mirlow({"log", board}, &out), 0);
  EXPECT_NE(out.find("Ann Readery: not logged on: shares the stem democall with Demo Caller"), std::string::npos)
      << out;
  // No third caller joins them, index or not.
  EXPECT_EQ(MirlowWithErrors({"user", "add", board, "Carl", "--stem", "DEMOCALL"}, &out), 1) << out;

  ASSERT_EQ(Mirlow({"user", "stem", board, "Ann Readery", "ANNY"}, &out), 0) << out;
  EXPECT_NE(out.find("shared with Demo Caller, were removed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(board + "/door/qhigh/democall"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door/bull/democall.bul"));
  for (const char* name : {"Ann Readery", "Demo Caller"}) {
    EXPECT_EQ(MirlowWithErrors({"run", board, "--line", "0", "--user", name, "--", "/bin/true"}, &out), 0)
        << name << "\n" << out;
  }
  // Parted, the board has its rule again; a caller's own files move with a
  // new stem.
  EXPECT_EQ(MirlowWithErrors({"user", "stem", board, "Ann Readery", "democall"}, &out), 1) << out;
  WriteFile(board + "/door/qhigh/anny", "pending");
  ASSERT_EQ(Mirlow({"user", "stem", board, "Ann Readery", "ANNR"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(board + "/door/qhigh/annr"), "pending");
  EXPECT_FALSE(std::filesystem::exists(board + "/door/qhigh/anny"));
  ASSERT_EQ(Mirlow({"user", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"name\":\"Ann Readery\",\"second\":\"\",\"stem\":\"ANNR\""), std::string::npos) << out;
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
    int code = 2;        // 2: the command line is malformed; 1: understood and refused
  } cases[] = {
      {{"init", dir / "c", "--nmae", "My BBS"}, "unknown option --nmae"},
      {{"init", dir / "c", "--bogus"}, "unknown option --bogus"},
      {{"init", dir / "c", "--lines=4", "--demo", "--bogus=1"}, "unknown option --bogus"},
      {{"init", dir / "c", "--demo=yes"}, "--demo takes no value"},
      {{"init", dir / "c", "--lines", "x"}, "--lines takes a number from 1 to 64, not 'x'"},
      {{"init", dir / "c", "--bbs-id", "MY.BBS"}, "--bbs-id takes 1 to 8 letters or digits"},
      {{"init", dir / "c", "--bbs-id", "LONGERTHAN8"}, "--bbs-id takes 1 to 8 letters or digits"},
      {{"init", dir / "c", "--sysop", "Ann,Reader"}, "without a comma"},
      {{"init", dir / "c", "--phone", std::string(18, '5')}, "1 to 17 printable"},
      {{"init", dir / "c", "--menu-timeout", "5"}, "--menu-timeout takes a number from 10"},
      {{"user", "add", board, "Bob", "--secnd", "B"}, "unknown option --secnd"},
      {{"user", "add", board, "Bob", "--read", "0,9"}, "conference 9", 1},
      {{"user", "list", board, "--jsn"}, "unknown option --jsn"},
      {{"email", "list", board, "--from", "Sysop"}, "unknown option --from"},
      {{"conference", "list", board, "--all"}, "unknown option --all"},
      {{"run", board, "--line", "x", "--user", "Demo Caller"}, "--line takes a line number (from 0) or any, not 'x'"},
      {{"run", board, "--line", "0", "--user", "Demo Caller", "--hlep"}, "unknown option --hlep"},
      {{"who", board, "--hlep"}, "unknown option --hlep"},
      {{"log", board, "--tail", "-3"}, "--tail takes a number from 1"},
      {{"user"}, "'user' needs one of its verbs"},
      {{"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "NOSUCH"}, "no area NOSUCH", 1},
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
    EXPECT_EQ(p.Wait(30), c.code) << line << "\n" << p.output;
    EXPECT_NE(p.output.find(c.reason), std::string::npos) << line << "\n" << p.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
  std::string out;
  Mirlow({"user", "list", board}, &out);
  EXPECT_EQ(out.find("\nBob   "), std::string::npos) << out;  // no caller "Bob" (the demo has "Bob Coder")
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
    std::string verb = line.substr(2, 22);
    while (!verb.empty() && verb.back() == ' ') verb.pop_back();
    std::vector<std::string> args;
    std::istringstream words(verb);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    std::string out;
    EXPECT_EQ(Mirlow(args, &out), 0) << verb;
    EXPECT_EQ(out.find("usage: mirlow " + verb), 0u) << verb;
    // A mistyped option is named as unknown, a usage error, by every verb.
    args.back() = "--hlep";
    args.insert(args.end() - 1, dir / "no-board");
    EXPECT_EQ(MirlowWithErrors(args, &out), 2) << verb << "\n" << out;
    EXPECT_NE(out.find("unknown option --hlep"), std::string::npos) << verb << "\n" << out;
    ++verbs;
  }
  EXPECT_GT(verbs, 0);
}

// --help and --version answer anywhere: the door's without a host, on
// whatever its standard output is.
TEST_F(BoardToolTest, TheProgramsTellTheirVersionAndUsage) {
  struct Row {
    std::vector<std::string> args;
    int code;
    const char* shows;
  } rows[] = {
      {{Bin("mirlow"), "--version"}, 0, "mirlow 2.10"},
      {{Bin("qwkdoor"), "--version"}, 0, "qwkdoor 2.10"},
      {{Bin("qwkdoor"), "--help"}, 0, "usage: qwkdoor"},
      {{Bin("qwkdoor"), ".", "--help"}, 0, "usage: qwkdoor"},
      {{Bin("mirlow")}, 2, "usage: mirlow"},
      {{Bin("mirlow"), "user", "--help"}, 0, "user set"},
  };
  for (const Row& row : rows) {
    Process p(row.args, false, true);
    p.CloseInput();
    EXPECT_EQ(p.Wait(30), row.code) << row.args.back() << "\n" << p.output;
    EXPECT_NE(p.output.find(row.shows), std::string::npos) << row.args.back() << "\n" << p.output;
  }
}

}  // namespace qwk::test
