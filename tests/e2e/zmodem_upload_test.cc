// A real Zmodem upload: the caller's terminal program (lrzsz's sz) sends a
// reply packet across the pseudo-terminal that is the caller's line, the
// door's zmrecv adapter receives it into mail\, and its replies are
// delivered.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "door_fixture.h"
#include "e2e/process.h"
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
  EXPECT_FALSE(std::filesystem::exists(board + "/door/mail/mirlow.msg"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door/mail/mirlow.rep"));
}

}  // namespace qwk::test
