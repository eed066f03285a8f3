// A real Zmodem download: choice D on a board whose program table runs the
// lrzsz adapters on the caller's line, and lrzsz's rz on the other end of the
// pseudo-terminal. The file the caller receives is the packet, byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // The caller's terminal program: rz on the line, in its own directory.
  int line = door.LineFd();
  std::vector<std::string> argv = {"/usr/bin/rz", "-q", "-b"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult rz = SpawnProgram(args.data(), [&]() -> int {
    if (chdir(caller.c_str()) != 0) return 1;
    dup2(line, 0);
    dup2(line, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    return 0;
  });
  ASSERT_TRUE(rz.Started());
  int status = 0;
  for (int i = 0; i < 600 && waitpid(rz.pid, &status, WNOHANG) != rz.pid; ++i) usleep(50000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rz did not finish";

  // On a pseudo-terminal the caller's rz may lose its closing ZFIN as it
  // ends (lrzsz flushes its terminal): the door's sender then tries again
  // for up to half a minute before it is done.
  ASSERT_TRUE(door.WaitFor("do you want to try again (y/N)?", 90)) << door.output;
  EXPECT_EQ(door.output.find("did not complete"), std::string::npos) << door.output;
  door.Send("n\r");
  ASSERT_TRUE(door.WaitFor("Set High Msg Pointers (Y/n)?")) << door.output;
  door.Send("n\r");
  ASSERT_TRUE(door.WaitFor(kMenu, 30)) << door.output;
  door.Send("q\r");
  EXPECT_EQ(door.Wait(), 0);

  const std::string packet = ReadFile(board + "/door/mirlow.qwk");
  ASSERT_GT(packet.size(), 1000u);
  EXPECT_EQ(ReadFile(caller + "/mirlow.qwk"), packet);
}

}  // namespace qwk::test
