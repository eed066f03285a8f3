// A real Zmodem download: choice D on a board whose program table runs the
// lrzsz adapters on the caller's line (zmsend, that is sz), and lrzsz's rz on
// the other end of the pseudo-terminal. The file the caller receives is the
// packet, byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "e2e/download_session.h"
#include "platform/spawn.h"

namespace qwk::test {

class ZmodemDownloadTest : public DownloadSession {};

TEST_F(ZmodemDownloadTest, TheCallerReceivesThePacketByteForByte) {
  if (access("/usr/bin/rz", X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
  // The demo board's mail with the program table of a real board.
  const std::string plain = dir / "plain";
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", plain}), 0);
  std::filesystem::copy_file(plain + "/programs.cfg", board + "/programs.cfg",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string caller = dir / "caller";
  std::filesystem::create_directories(caller);

  Process door(Run());
  ASSERT_TRUE(door.WaitFor(kMenu)) << door.output;
  door.Send("d\r");
  for (const char* q : {"Collect new email (y/N)?", "Collect new public messages (y/N)?",
                        "Collect new bulletins (y/N)?", "Collect new File listings (y/N)?"}) {
    ASSERT_TRUE(door.WaitFor(q)) << door.output;
    door.Send("y\r");
  }
  for (const char* network : {"Collect new FidoNet messages?", "Collect new HobbyNet messages?"}) {
    ASSERT_TRUE(door.WaitFor(network)) << door.output;
    door.Send("y\r");
  }
  ASSERT_TRUE(door.WaitFor("Download with [X]modem, [Y]modem, [Z]modem or [Q]uit: ", 60)) << door.output;
  door.Send("z\r");
  // The receiver starts once the door has taken the answer (and echoed it).
  ASSERT_TRUE(door.WaitFor("[Q]uit: z", 30)) << door.output;
  // The caller's terminal program: rz (through the receiving adapter), in
  // its own directory, on a byte stream the test relays to and from the
  // line. A program on the master side of a pseudo-terminal itself would
  // share the door's terminal settings and queues (setting, flushing and
  // restoring them as it goes), which no caller behind a modem can do.
  int line = door.LineFd();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::vector<std::string> argv = {Bin("zmrecv"), "mirlow.qwk"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult rz = SpawnProgram(args.data(), [&]() -> int {
    if (chdir(caller.c_str()) != 0) return 1;
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    return 0;
  });
  ASSERT_TRUE(rz.Started());
  close(pair[1]);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !ended; ++i) {
    struct pollfd fds[2] = {{line, POLLIN, 0}, {pair[0], POLLIN, 0}};
    poll(fds, 2, 10);
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(line, buffer, sizeof(buffer));
      // (A receiver that has just ended takes nothing more, and is no
      // reason for a SIGPIPE.)
      if (n > 0) (void)!send(pair[0], buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(pair[0], buffer, sizeof(buffer));
      if (n > 0) (void)!write(line, buffer, static_cast<size_t>(n));
    }
    ended = waitpid(rz.pid, &status, WNOHANG) == rz.pid;
  }
  close(pair[0]);
  ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rz did not finish";

  // The rest of the session, answering each question as it comes (no
  // retry, no pointers). The retry question may have gone to the receiver
  // with its last bytes: when no question shows, it is answered all the same.
  size_t from = door.output.size();
  bool menu = false, answeredUnseen = false;
  const std::vector<std::pair<std::string, std::string>> answers = {{"do you want to try again (y/N)?", "n\r"},
                                                                    {"[Z]modem or [Q]uit: ", "q\r"},
                                                                    {"Set High Msg Pointers (Y/n)?", "n\r"}};
  std::vector<std::string> texts;
  for (const auto& a : answers) texts.push_back(a.first);
  texts.push_back("[U]pload QWK Replies, [Q]uit");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!menu && std::chrono::steady_clock::now() < deadline) {
    size_t at = 0;
    int which = door.WaitForAny(texts, from, 3, &at);
    if (which < 0) {
      // Three seconds without a question.
      if (!answeredUnseen) door.Send("n\r");
      answeredUnseen = true;
      continue;
    }
    menu = which == static_cast<int>(answers.size());
    if (!menu) {
      door.Send(answers[static_cast<size_t>(which)].second);
      from = at + texts[static_cast<size_t>(which)].size();
    }
  }
  ASSERT_TRUE(menu) << door.output.substr(from > 300 ? from - 300 : 0);
  door.Send("q\r");
  EXPECT_EQ(door.Wait(), 0);

  const std::string packet = ReadFile(board + "/door.0/mirlow.qwk");
  ASSERT_GT(packet.size(), 1000u);
  EXPECT_EQ(ReadFile(caller + "/mirlow.qwk"), packet);
}

}  // namespace qwk::test
