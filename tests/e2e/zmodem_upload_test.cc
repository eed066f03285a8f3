// A real Zmodem upload: the caller's terminal program (lrzsz's sz) sends a
// reply packet across the pseudo-terminal that is the caller's line, the
// door's zmrecv adapter receives it into mail\, and its replies are
// delivered.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "door_fixture.h"
#include "e2e/download_session.h"
#include "e2e/process.h"
#include "platform/spawn.h"
#include "reply/reply_fixture.h"

namespace qwk::test {

namespace {

constexpr char kSz[] = "/usr/bin/sz";

std::string ReadFor(int fd, std::string* seen, const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen->find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    seen->append(buf, static_cast<size_t>(n));
  }
  return *seen;
}

// Points the board's zmrecv at the lrzsz adapter, with `options` after it.
void UseZmodemReceiver(const std::string& board, const std::string& options) {
  std::string lines;
  std::istringstream in(ReadFile(board + "/programs.cfg"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("zmrecv", 0) == 0) line = "zmrecv    " + Bin("zmrecv") + options;
    lines += line + "\n";
  }
  WriteFile(board + "/programs.cfg", lines);
}

// How many times `text` shows in `in` from `from` on.
int Count(const std::string& in, const std::string& text, size_t from) {
  int n = 0;
  for (size_t at = in.find(text, from); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
  return n;
}

// The caller's terminal program, `argv` run in `cwd`, on a plain byte
// stream that the test relays to and from the door's line (as a caller far
// away behind a modem: the program cannot flush or set the door's
// terminal). What the door says is added to `door.output`. Returns the
// program's exit code once it has ended, or -1 after `seconds`.
int RunCallerProgram(Process& door, std::vector<std::string> argv, const std::string& cwd, int seconds) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult program = SpawnProgram(args.data(), [&]() -> int {
    if (chdir(cwd.c_str()) != 0) return errno;
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    return 0;
  });
  close(pair[1]);
  if (!program.Started()) {
    close(pair[0]);
    return -1;
  }
  int line = door.LineFd();
  fcntl(line, F_SETFL, fcntl(line, F_GETFL) | O_NONBLOCK);
  std::string toLine;
  int status = 0;
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    struct pollfd fds[2] = {{line, static_cast<short>(POLLIN | (toLine.empty() ? 0 : POLLOUT)), 0},
                            {toLine.size() > 65536 ? -1 : pair[0], POLLIN, 0}};
    poll(fds, 2, 10);
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(line, buffer, sizeof(buffer));
      if (n > 0) {
        door.output.append(buffer, static_cast<size_t>(n));
        (void)!send(pair[0], buffer, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    if (fds[0].revents & POLLOUT) {
      ssize_t n = write(line, toLine.data(), toLine.size());
      if (n > 0) toLine.erase(0, static_cast<size_t>(n));
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(pair[0], buffer, sizeof(buffer));
      if (n > 0) toLine.append(buffer, static_cast<size_t>(n));
    }
    ended = waitpid(program.pid, &status, WNOHANG) == program.pid;
  }
  // What the program wrote before it ended still goes out on the line.
  for (int i = 0; i < 100 && !toLine.empty(); ++i) {
    ssize_t n = write(line, toLine.data(), toLine.size());
    if (n > 0) toLine.erase(0, static_cast<size_t>(n));
    if (n <= 0) usleep(10000);
  }
  close(pair[0]);
  fcntl(line, F_SETFL, fcntl(line, F_GETFL) & ~O_NONBLOCK);
  if (!ended) {
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace

TEST(ZmodemUploadTest, ARealZmodemUploadIsDelivered) {
  if (access(kSz, X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
  TempDir dir;
  std::string board = dir / "board";
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}, &out), 0) << out;
  // The protocols of a real line: the lrzsz adapters.
  std::string table = ReadFile(board + "/programs.cfg");
  std::string lines;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("zmrecv", 0) == 0) line = "zmrecv    " + Bin("zmrecv");
    lines += line + "\n";
  }
  WriteFile(board + "/programs.cfg", lines);

  // The caller's reply packet, as a reader names it.
  std::string replies = BbsIdBlock("MIRLOW") + ReplyBlocks('+', 0, "Ann Reader", "By Zmodem", "Sent with sz.\rEND-ZMODEM\r");
  std::string caller = dir / "caller";
  std::filesystem::create_directories(caller);
  {
    int error = 0;
    zip_t* za = zip_open((caller + "/mirlow.rep").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    zip_source_t* src = zip_source_buffer(za, replies.data(), replies.size(), 0);
    ASSERT_GE(zip_file_add(za, "MIRLOW.MSG", src, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }

  int master = -1;
  pid_t door = forkpty(&master, nullptr, nullptr, nullptr);
  if (door == 0) {
    std::string mirlow = Bin("mirlow");
    execl(mirlow.c_str(), mirlow.c_str(), "run", board.c_str(), "--line", "0", "--user", "Demo Caller", nullptr);
    _exit(127);
  }
  ASSERT_GT(door, 0);
  std::string seen;
  ReadFor(master, &seen, "[Q]uit\r\n: ", 20);
  ASSERT_NE(seen.find("[Q]uit\r\n: "), std::string::npos) << seen;
  ASSERT_EQ(write(master, "u\r", 2), 2);
  ReadFor(master, &seen, "Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ", 20);
  ASSERT_EQ(write(master, "z\r", 2), 2);
  // Let the echo of the answer pass, then the caller's sz takes the line.
  usleep(300000);
  pid_t sz = fork();
  if (sz == 0) {
    if (chdir(caller.c_str()) != 0) _exit(126);
    dup2(master, 0);
    dup2(master, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(kSz, kSz, "-q", "mirlow.rep", nullptr);
    _exit(127);
  }
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(sz, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) usleep(20000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // sz flushes the terminal's queues as it ends, so what the door shows
  // right after the transfer may never reach this side: the delivery is
  // checked in the host's email instead.
  bool delivered = false;
  for (int i = 0; i < 60 && !delivered; ++i) {
    std::string drain;
    ReadFor(master, &drain, "\x01", 0);
    seen += drain;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "email", "list", board, "--to", "Ann Reader", "--text"}, &out), 0);
    delivered = out.find("END-ZMODEM") != std::string::npos;
    if (!delivered) usleep(500000);
  }
  EXPECT_TRUE(delivered) << seen;
  EXPECT_NE(out.find("Sent with sz."), std::string::npos) << out;
  ReadFor(master, &seen, "[Q]uit\r\n: ", 5);
  ASSERT_EQ(write(master, "q\r", 2), 2);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  status = -1;
  while (waitpid(door, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::string drain;
    ReadFor(master, &drain, "\x01", 0);
    usleep(20000);
  }
  if (!WIFEXITED(status)) {
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
  }
  close(master);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_FALSE(std::filesystem::exists(board + "/door.0/mail/mirlow.msg"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door.0/mail/mirlow.rep"));
}

// A receive cut off on the door's side (past the board's cap, or a
// receiving program that cannot run) cancels the caller's sender and
// swallows what it still sends: none of it reaches the door as menu
// choices (random bytes hold "d", "u", "y" and Enter aplenty).
class CutOffZmodemUploadTest : public DownloadSession {};

TEST_F(CutOffZmodemUploadTest, TheSenderIsCancelledAndItsDataNeverReachesTheMenu) {
  if (access(kSz, X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
  struct Case {
    const char* receiver;  // the options of zmrecv in programs.cfg
    const char* told;      // what the caller reads after the transfer
  } cases[] = {
      {" --max-bytes=100000", "Upload cut off: more than 100000 bytes"},
      {" --lrzsz /nonexistent", "The transfer did not complete."},
  };
  const std::string caller = dir / "caller";
  std::filesystem::create_directories(caller);
  WriteFile(caller + "/mirlow.rep", RandomBytes(3 << 20, 16));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    UseZmodemReceiver(board, c.receiver);
    Process door(Run());
    ASSERT_TRUE(door.WaitFor(kMenu)) << door.output;
    door.Send("u\r");
    ASSERT_TRUE(door.WaitFor("Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ")) << door.output;
    door.Send("z\r");
    ASSERT_TRUE(door.WaitFor("[Q]uit: z", 10)) << door.output;
    size_t asked = door.output.size();
    auto started = std::chrono::steady_clock::now();
    int sent = RunCallerProgram(door, {kSz, "-q", "mirlow.rep"}, caller, 60);
    // Cancelled: sz gives up at once instead of sending the whole file.
    EXPECT_GT(sent, 0) << "sz was not cancelled";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(door.WaitFor(c.told, 30)) << door.output.substr(asked);
    EXPECT_TRUE(door.WaitFor(kMenu, 30)) << door.output.substr(asked);
    // The sender has ended, and all it sent is on the line ahead of this
    // quit: the door reads that first, so a byte of it taken as a choice or
    // an answer shows as a second menu, or keeps the door from quitting.
    door.Send("q\r");
    EXPECT_EQ(door.Wait(30), 0) << door.output.substr(asked, 2000);
    EXPECT_EQ(Count(door.output, kMenu, asked), 1) << door.output.substr(asked, 2000);
    EXPECT_FALSE(std::filesystem::exists(board + "/door.0/mail/mirlow.rep"));
  }
}

}  // namespace qwk::test
