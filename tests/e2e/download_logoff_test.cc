// The log-off after a confirmed download, when it cannot finish: mirlow run
// killed, or the disk full when the caller's message-base pointer is
// written back. The pointer must not be lost: the next use of the line or
// of the board finishes the log-off, and the next download does not bring
// the conference messages again.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "door_fixture.h"
#include "e2e/process.h"
#include "small_disk.h"

namespace qwk::test {

namespace {

constexpr const char* kMenu = "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r\n: ";

int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), Bin("mirlow"));
  return RunProgram(args, out);
}

std::vector<std::string> RunOn(const std::string& board, int line, std::vector<std::string> command = {}) {
  std::vector<std::string> argv = {Bin("mirlow"), "run", board, "--line", std::to_string(line), "--user",
                                   "Demo Caller"};
  if (!command.empty()) argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// Waits (at most ten seconds) until no door holds the line any more.
bool LineFreed(const std::string& board, int line) {
  std::string path = board + "/line." + std::to_string(line) + ".lock";
  for (int i = 0; i < 500; ++i) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    if (free) return true;
    usleep(20000);
  }
  return false;
}

// The caller's message-base pointer as the board holds it ("day,time").
std::string MessageBasePointer(const std::string& board) {
  std::string out;
  Mirlow({"user", "list", board, "--json"}, &out);
  size_t at = out.find("\"name\":\"Demo Caller\"");
  if (at == std::string::npos) return "no caller";
  std::string demo = out.substr(at, out.find('}', at) - at);
  auto field = [&](const std::string& name) {
    size_t f = demo.find("\"" + name + "\":");
    return f == std::string::npos ? std::string("?") : demo.substr(f + name.size() + 3, demo.find(',', f) - f - name.size() - 3);
  };
  return field("messageBaseDay") + "," + field("messageBaseTime");
}

// Choice D for the host's conference messages only, confirmed; leaves the
// door at the menu. False (with the output in *why) when a step did not come.
bool DownloadPublic(Process& door, std::string* why) {
  const std::vector<std::pair<const char*, const char*>> steps = {
      {kMenu, "d\r"},
      {"Collect new email (y/N)?", "n\r"},
      {"Collect new public messages (y/N)?", "y\r"},
      {"Collect new bulletins (y/N)?", "n\r"},
      {"Collect new File listings (y/N)?", "n\r"},
  };
  for (const auto& [question, answer] : steps) {
    if (!door.WaitFor(question)) {
      *why = std::string("no '") + question + "' in:\n" + door.output;
      return false;
    }
    door.Send(answer);
  }
  // Each network question, until the protocol question comes.
  size_t from = door.output.size();
  for (int i = 0; i < 60; ++i) {
    size_t at = 0;
    if (door.WaitForAny({"messages? (y/N)", "[Q]uit: "}, from, 60, &at) != 0) break;
    from = at + 1;
    door.Send("n\r");
  }
  door.Send("z\r");
  if (!door.WaitFor("do you want to try again (y/N)?", 60)) {
    *why = "no retry question in:\n" + door.output;
    return false;
  }
  door.Send("n\r");
  if (!door.WaitFor("Set High Msg Pointers (Y/n)?")) {
    *why = "no pointer question in:\n" + door.output;
    return false;
  }
  door.Send("y\r");
  if (!door.WaitFor("High Message Pointers removed.\r\n") || !door.WaitFor(kMenu, 30)) {
    *why = "the pointers were not set:\n" + door.output;
    return false;
  }
  return true;
}

// How many host conference messages a download brings now.
std::string PublicCount(const std::string& board) {
  Process door(RunOn(board, 0));
  std::string why;
  if (!DownloadPublic(door, &why)) return why;
  door.Send("q\r");
  door.Wait();
  size_t at = door.output.find(" New Message Base Records retrieved.");
  if (at == std::string::npos) return "no count in:\n" + door.output;
  size_t start = door.output.rfind('\n', at);
  return door.output.substr(start + 1, at - start - 1);
}

}  // namespace

TEST(DownloadLogOffTest, AKilledLogOffIsFinishedAtTheNextUseOfTheLineOrTheBoard) {
  struct Case {
    const char* name;
    int nextLine;  // where the board is used next
  } cases[] = {{"the same line", 0}, {"another line", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string board = dir / "board";
    ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
    const std::string before = MessageBasePointer(board);

    Process door(RunOn(board, 0));
    std::string why;
    ASSERT_TRUE(DownloadPublic(door, &why)) << why;
    ASSERT_EQ(door.output.find("\n0 New Message Base Records"), std::string::npos) << door.output;
    // mirlow run dies before it could log the caller off; the door ends
    // with its line.
    kill(door.pid(), SIGKILL);
    door.Wait();
    ASSERT_TRUE(LineFreed(board, 0));

    Process next(RunOn(board, c.nextLine, {"/bin/true"}), false, true);
    EXPECT_EQ(next.Wait(30), 0) << next.output;
    EXPECT_NE(MessageBasePointer(board), before);
    EXPECT_EQ(PublicCount(board), "0");
  }
}

TEST(DownloadLogOffTest, ALogOffOnAFullDiskNamesTheCauseAndIsFinishedLater) {
  TempDir dir;
  std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  int code = OnSmallDisk(disk, 4096, [&] {
    std::string board = disk + "/board";
    if (Mirlow({"init", "--demo", board}) != 0) return 1;
    const std::string before = MessageBasePointer(board);
    Process door(RunOn(board, 0), true);
    std::string why;
    if (!DownloadPublic(door, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 2;
    }
    // The disk fills up while the caller is still in the door.
    {
      std::ofstream filler(disk + "/filler", std::ios::binary);
      std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    size_t from = door.output.size();
    door.Send("q\r");
    int exitCode = door.Wait(30);
    std::string told = door.output.substr(from);
    if (exitCode == 0) {
      std::fprintf(stderr, "log-off on a full disk reported success:\n%s\n", told.c_str());
      return 3;
    }
    if (told.find("could not log Demo Caller off") == std::string::npos || told.find("full") == std::string::npos ||
        told.find("readonly") != std::string::npos) {
      std::fprintf(stderr, "the cause is not named:\n%s\n", told.c_str());
      return 4;
    }
    // Room again: the next use of the board finishes the log-off.
    std::filesystem::remove(disk + "/filler");
    Process next(RunOn(board, 1, {"/bin/true"}), false, true);
    if (next.Wait(30) != 0) {
      std::fprintf(stderr, "the next run failed:\n%s\n", next.output.c_str());
      return 5;
    }
    if (MessageBasePointer(board) == before) {
      std::fprintf(stderr, "the message-base pointer was lost (%s)\n", before.c_str());
      return 6;
    }
    std::string count = PublicCount(board);
    if (count != "0") {
      std::fprintf(stderr, "the next download repeats the conference messages: %s\n", count.c_str());
      return 7;
    }
    return 0;
  });
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a small disk";
  EXPECT_EQ(code, 0);
}

TEST(DownloadLogOffTest, ABoardOnAFullDiskIsNotCalledReadOnly) {
  // The disk is full before the caller logs on: the store then opens for
  // reading only, and the log-off must still say what is wrong.
  TempDir dir;
  std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  int code = OnSmallDisk(disk, 4096, [&] {
    std::string board = disk + "/board";
    if (Mirlow({"init", "--demo", board}) != 0) return 1;
    {
      std::ofstream filler(disk + "/filler", std::ios::binary);
      std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    Process run(RunOn(board, 0, {"/bin/true"}), false, true);
    int exitCode = run.Wait(30);
    const std::string& told = run.output;
    if (exitCode == 0 || told.find("could not log Demo Caller off") == std::string::npos ||
        told.find("no space left") == std::string::npos || told.find("readonly") != std::string::npos) {
      std::fprintf(stderr, "exit %d, told:\n%s\n", exitCode, told.c_str());
      return 2;
    }
    // Room again: the next run on the line finishes the log-off first.
    std::filesystem::remove(disk + "/filler");
    Process next(RunOn(board, 0, {"/bin/true"}), false, true);
    if (next.Wait(30) != 0) {
      std::fprintf(stderr, "the next run failed:\n%s\n", next.output.c_str());
      return 3;
    }
    return 0;
  });
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a small disk";
  EXPECT_EQ(code, 0);
}

}  // namespace qwk::test
