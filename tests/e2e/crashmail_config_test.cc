// The CrashMail configuration mirlow writes for a board's network, run with
// the real CrashMail: it tosses into the board's area directories, and a
// sysop's post there is scanned out to the uplink.
#include <unistd.h>

#include <filesystem>

#include "crashmail_settings.h"
#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

namespace {

bool HaveCrashMail() { return access("/usr/bin/crashmail", X_OK) == 0; }

TEST(CrashMailConfigTest, TheWrittenConfigurationTossesIntoAndScansOutOfTheBoardsAreas) {
  if (!HaveCrashMail()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  const std::string board = dir / "b";
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", board}, &out), 0) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "network", "add", board, "FidoNet", "--address", "2:250/12"}, &out), 0) << out;
  for (const char* tag : {"CHAT", "TECH"}) {
    ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "add", board, "FidoNet", tag}, &out), 0) << out;
  }
  ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "add", board, "FidoNet", "--netmail"}, &out), 0) << out;
  std::string printed;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "crashmail-config", board, "FidoNet", "--uplink", "2:250/1"}, &printed), 0);
  ASSERT_EQ(RunProgram({Bin("mirlow"), "crashmail-config", board, "FidoNet", "--uplink", "2:250/1", "--write"}, &out),
            0)
      << out;
  const std::string cm = board + "/crashmail/FidoNet";
  EXPECT_EQ(ReadFile(cm + "/crashmail.prefs"), printed);
  EXPECT_NE(ReadFile(board + "/net/FidoNet/CONFIG.DOG").find("TOSSERLOCK " + cm + "/crashmail.prefs.busy\r\n"),
            std::string::npos);

  // The uplink's packet lands in the board's own area directories.
  WriteFile(cm + "/in/0000000a.pkt", TossPacket({TossedEcho("CHAT", 1), TossedEcho("CHAT", 2), TossedEcho("TECH", 3)}));
  ASSERT_EQ(RunProgram({"/usr/bin/crashmail", "SETTINGS", cm + "/crashmail.prefs", "TOSS"}, &out), 0) << out;
  const std::string log = cm + "/crashmail.log";
  EXPECT_NE(ReadFile(board + "/net/FidoNet/chat/2.msg").find("Text of message 1"), std::string::npos)
      << ReadFile(log);
  EXPECT_NE(ReadFile(board + "/net/FidoNet/chat/3.msg").find("Text of message 2"), std::string::npos);
  EXPECT_NE(ReadFile(board + "/net/FidoNet/tech/2.msg").find("Text of message 3"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(cm + "/bad")) << ReadFile(log);

  // A sysop's post (which waits on the lock the configuration names) is
  // exported to the uplink by a scan.
  WriteFile(dir / "post.txt", "From the board\n");
  ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sysop", "--to", "All",
                        "--subject", "Hello", "--text-file", dir / "post.txt"},
                       &out),
            0)
      << out;
  ASSERT_EQ(RunProgram({"/usr/bin/crashmail", "SETTINGS", cm + "/crashmail.prefs", "SCAN"}, &out), 0) << out;
  EXPECT_NE(ReadFile(log).find("1 message exported"), std::string::npos) << ReadFile(log);
  EXPECT_FALSE(std::filesystem::is_empty(cm + "/pkt")) << ReadFile(log);
}

}  // namespace

}  // namespace qwk::test
