// An echo reply posted by the door, and a sysop's post by `mirlow area
// post`, are what a real tosser exports: CrashMail's SCAN sends them to the
// link with Local set and Sent clear before, tear and origin lines with the
// board's main address, and its 1.msg follows.
#include <unistd.h>

#include <filesystem>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "crashmail_settings.h"
#include "e2e/process.h"
#include "reply/network_reply.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

namespace {

constexpr char kCrashMail[] = "/usr/bin/crashmail";

}  // namespace

class CrashMailExportTest : public ReplyFixture {
 protected:
  void SetUp() override {
    if (access(kCrashMail, X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
    ReplyFixture::SetUp();
    board = dir / "b";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", board}, &out), 0) << out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "network", "add", board, "FidoNet", "--address", "2:250/12"}, &out), 0) << out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "add", board, "FidoNet", "chat"}, &out), 0) << out;
    net = board + "/net/FidoNet";
    WriteCrashMailSettings(dir.path(), {{"CHAT", net + "/chat"}});
    // The door on that board's network, as start-up leaves it, working in
    // the board's door directory (where the area directories of AREAS.BBS
    // start).
    boardDos = std::make_unique<PosixDos>(board + "/door", &clock);
    door->platform.dos = boardDos.get();
    door->host.dos = boardDos.get();
    NetworkTable& t = door->networks;
    t.networkCount = 1;
    CopyBounded(t.entries[0].name, "FidoNet", 79);
    CopyBounded(t.entries[0].directory, "..\\net\\FidoNet\\", 58);
    t.entries[0].areaCount = 1;
  }

  // The reply file mail/MYBBS.MSG of the board's door directory.
  void PutBoardReplyFile(const std::string& replies) {
    WriteFile(board + "/door/mail/MYBBS.MSG", BbsIdBlock("MYBBS") + replies);
  }

  std::string Scan() {
    std::string out;
    EXPECT_EQ(RunProgram({kCrashMail, "SETTINGS", dir / "crashmail.prefs", "SCAN"}, &out), 0) << out;
    return ReadFile(dir / "crashmail.log");
  }
  // Every packet CrashMail made for the link, concatenated.
  std::string Packets() {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out")) {
      if (e.is_regular_file()) all += ReadFile(e.path());
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "pkt")) {
      if (e.is_regular_file()) all += ReadFile(e.path());
    }
    return all;
  }
  uint16_t ProcessorMark() {
    std::string bytes = ReadFile(net + "/chat/1.msg");
    return bytes.size() >= kStoredHeaderSize ? DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + kStoredReplyTo)
                                             : 0;
  }

  std::string board, net;
  std::unique_ptr<PosixDos> boardDos;
};

TEST_F(CrashMailExportTest, PostedRepliesAreExportedAndTheProcessorsMarkFollows) {
  PutBoardReplyFile(ReplyBlocks(' ', 5, "ALL", "From the door", "Hello from a caller\r"));
  DeliverReplyFile(*door);
  std::map<int, std::string> chat;
  for (const auto& e : std::filesystem::directory_iterator(net + "/chat")) {
    std::string name = e.path().filename();
    if (std::isdigit(name[0])) chat[std::stoi(name)] = ReadFile(e.path());
  }
  ASSERT_EQ(chat.size(), 1u) << kernel.shown;
  ASSERT_TRUE(chat.count(2));
  EXPECT_EQ(StoredHeader(chat[2]).attribute & (kAttrLocal | kAttrSent), kAttrLocal);

  std::string log = Scan();
  EXPECT_NE(log.find("Exporting message #2"), std::string::npos) << log;
  StoredMessage after = StoredHeader(ReadFile(net + "/chat/2.msg"));
  EXPECT_EQ(after.attribute & kAttrSent, kAttrSent);
  EXPECT_EQ(ProcessorMark(), 2);
  std::string packets = Packets();
  EXPECT_NE(packets.find("AREA:CHAT"), std::string::npos);
  EXPECT_NE(packets.find("Hello from a caller\r"), std::string::npos);
  EXPECT_NE(packets.find("--- MirlowQWK V2.10\r"), std::string::npos);
  EXPECT_NE(packets.find(" - (2:250/12)"), std::string::npos);

  // A sysop's post goes above the processor's new mark and is exported by
  // the next scan; the door's next reply goes above both.
  std::string text = dir / "notice.txt";
  WriteFile(text, "Board news\nSecond line\n");
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sam Sysop", "--to",
                        "All", "--subject", "News", "--text-file", text},
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("Posted 3.msg in CHAT."), std::string::npos) << out;
  log = Scan();
  EXPECT_NE(log.find("Exporting message #3"), std::string::npos) << log;
  EXPECT_EQ(ProcessorMark(), 3);
  EXPECT_NE(Packets().find("Board news\rSecond line\r"), std::string::npos);

  kernel.shown.clear();
  PutBoardReplyFile(ReplyBlocks(' ', 5, "ALL", "Again", "more\r"));
  DeliverReplyFile(*door);
  EXPECT_NE(kernel.shown.find("New Msg 4\r"), std::string::npos) << kernel.shown;
  log = Scan();
  EXPECT_NE(log.find("Exporting message #4"), std::string::npos) << log;
  EXPECT_EQ(ProcessorMark(), 4);
}

}  // namespace qwk::test
