// A board works wherever it lies: at a path far longer than the door's
// fixed directory fields, after being moved, and a board that cannot be made
// whole is not made at all.
#include <filesystem>

#include "door_fixture.h"
#include "e2e/process.h"
#include "small_disk.h"

namespace qwk::test {

namespace {

int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), Bin("mirlow"));
  return RunProgram(args, out);
}

// Runs mirlow with `cwd` as its working directory (env -C), so that a BOARD
// argument can be relative.
int MirlowIn(const std::string& cwd, std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), {"/usr/bin/env", "-C", cwd, Bin("mirlow")});
  return RunProgram(args, out);
}

// A path of exactly `length` characters below `base`, in directories of at
// most 40 characters named with `letter`.
std::string DeepPath(const std::string& base, char letter, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    size_t room = length - path.size() - 1;
    path += "/" + std::string(room > 40 ? 40 : room, letter);
  }
  return path;
}

}  // namespace

TEST(BoardPathTest, ADeepBoardKeepsItsNetworksAfterBeingMoved) {
  TempDir dir;
  std::string made = DeepPath(dir.path(), 'a', 150);
  std::string moved = DeepPath(dir.path(), 'b', 150);
  ASSERT_EQ(made.size(), 150u);
  std::string out;
  ASSERT_EQ(Mirlow({"init", "--demo", made}, &out), 0) << out;
  std::filesystem::create_directories(std::filesystem::path(moved).parent_path());
  std::filesystem::rename(made, moved);  // mv

  Process door({Bin("mirlow"), "run", moved, "--line", "0", "--user", "Demo Caller"});
  ASSERT_TRUE(door.WaitFor("[Q]uit\r\n: ")) << door.output;
  door.Send("s\r");
  ASSERT_TRUE(door.WaitFor("Are you sure? (y/N)")) << door.output;
  door.Send("y\r");
  ASSERT_TRUE(door.WaitFor("High Message Pointers removed.\r\n")) << door.output;
  door.Send("q\r");
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.output.find("Cannot open"), std::string::npos) << door.output;
  EXPECT_EQ(door.output.find("too long"), std::string::npos) << door.output;
  // Both networks were read, with their areas: the pointers moved there.
  EXPECT_NE(door.output.find("Setting FidoNet High Msg Read\r\nSetting HobbyNet High Msg Read\r\n"),
            std::string::npos)
      << door.output;
  std::string fido;
  ASSERT_EQ(Mirlow({"subscription", "list", moved, "FidoNet", "--user", "Demo Caller", "--json"}, &fido), 0);
  EXPECT_NE(fido.find("\"tag\": \"CHAT\", \"lastRead\": 4, \"subscribed\": true"), std::string::npos) << fido;

  // A sysop's post reaches an area of the deep board.
  WriteFile(dir / "text.txt", "Hello.\n");
  ASSERT_EQ(Mirlow({"area", "post", moved, "FidoNet", "CHAT", "--from", "Sysop", "--to", "All", "--subject",
                    "Deep", "--text-file", dir / "text.txt"},
                   &out),
            0)
      << out;
  EXPECT_NE(out.find("Posted"), std::string::npos) << out;

  // The moved board still takes new networks and areas.
  ASSERT_EQ(Mirlow({"network", "add", moved, "ThirdNet"}, &out), 0) << out;
  ASSERT_EQ(Mirlow({"area", "add", moved, "ThirdNet", "NEWS"}, &out), 0) << out;
  EXPECT_TRUE(std::filesystem::is_directory(moved + "/net/ThirdNet/news"));
}

TEST(BoardPathTest, EveryVerbWorksWithARelativeBoardPath) {
  TempDir dir;
  WriteFile(dir / "text.txt", "Hello from the sysop.\n");
  // Run in order from the directory holding the board, each named "b" (or
  // "./b/"); every verb must answer as it does with the absolute path.
  struct Row {
    std::vector<std::string> args;
    const char* shows;  // a text the output must hold
  } rows[] = {
      {{"init", "--demo", "b"}, "Board made at b"},
      {{"user", "add", "b", "Ada Reader", "--stem", "ANNR"}, "Added caller Ada Reader"},
      {{"user", "list", "./b/"}, "Ada Reader"},
      {{"conference", "add", "b", "5", "Chat"}, "Conference 5 is Chat"},
      {{"conference", "list", "b"}, " 5 Chat"},
      {{"email", "send", "b", "--to", "Ada Reader", "--from", "Sysop", "--subject", "Hi", "--text-file",
        "text.txt"},
       "stored"},
      {{"email", "list", "b", "--to", "Ada Reader"}, "Hi"},
      {{"message", "post", "b", "5", "--from", "Sysop", "--subject", "Relative", "Some", "text"}, "Posted message 1"},
      {{"message", "list", "b", "--conference", "5"}, "Relative"},
      {{"file", "add", "b", "--name", "REL.ZIP", "--size", "10"}, "Added REL.ZIP"},
      {{"file", "list", "b"}, "REL.ZIP"},
      {{"bulletin", "add", "b", "3", "--text-file", "text.txt"}, "Bulletin 3 stored"},
      {{"network", "add", "b", "RelNet"}, ""},
      {{"area", "add", "b", "RelNet", "NEWS"}, ""},
      {{"area", "post", "b", "FidoNet", "CHAT", "--from", "Sysop", "--to", "All", "--subject", "Note",
        "--text-file", "text.txt"},
       "Posted"},
      {{"subscription", "set", "b", "FidoNet", "--user", "Ada Reader", "CHAT", "--last-read", "2"},
       "CHAT taken in FidoNet, last read 2"},
      {{"subscription", "list", "b", "FidoNet", "--user", "Ada Reader"}, "CHAT"},
      {{"subscription", "list", "b", "FidoNet", "--user", "Demo Caller", "--json"}, "\"found\": true"},
      {{"pointers", "show", "b", "--user", "Ada Reader"}, "last read 2"},
      {{"pointers", "show", "b", "--user", "Demo Caller", "--json"}, "\"found\": true"},
      {{"run", "b", "--line", "1", "--user", "Ada Reader", "--", "/bin/true"}, ""},
      {{"log", "b"}, ""},
      {{"board", "set", "b", "--name", "Relative BBS"}, "set"},
      {{"board", "show", "./b/"}, "Relative BBS"},
      {{"user", "set", "b", "Ada Reader", "--read", "0,5"}, "Ada Reader changed"},
      {{"conference", "rename", "b", "5", "Talk"}, "is now Talk"},
      {{"user", "add", "b", "Bo Gone"}, "Added caller Bo Gone"},
      {{"user", "remove", "b", "Bo Gone"}, "Removed caller Bo Gone"},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += a + " ";
    std::string out;
    EXPECT_EQ(MirlowIn(dir.path(), row.args, &out), 0) << line << "\n" << out;
    EXPECT_NE(out.find(row.shows), std::string::npos) << line << "\n" << out;
  }
  // What the relative runs stored is what the board holds.
  std::string board = dir / "b";
  std::string out;
  ASSERT_EQ(Mirlow({"subscription", "list", board, "FidoNet", "--user", "Ada Reader", "--json"}, &out), 0);
  EXPECT_NE(out.find("\"tag\": \"CHAT\", \"lastRead\": 2, \"subscribed\": true"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_directory(board + "/net/RelNet/news"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door/b")) << "a path taken from the door's directory";
}

TEST(BoardPathTest, ABoardThatCannotBeMadeWholeLeavesNothing) {
  TempDir dir;
  std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  // The demo board needs some 300 KiB; this disk holds a part of it.
  int code = OnSmallDisk(disk, 160, [&] {
    std::string out;
    if (Mirlow({"init", "--demo", disk + "/board"}, &out) != 1) return 1;
    if (std::filesystem::exists(disk + "/board")) return 3;
    // An empty directory given to init is left empty.
    std::filesystem::create_directories(disk + "/given");
    if (Mirlow({"init", "--demo", disk + "/given"}, &out) != 1) return 4;
    if (!std::filesystem::is_empty(disk + "/given")) return 5;
    return 0;
  });
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a small disk";
  EXPECT_EQ(code, 0);
}

}  // namespace qwk::test
