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
    boardDos = std::make_unique<PosixDos>(LinuxPath(board + "/door"), &clock);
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

  // Names CrashMail's flag file as the network's tosser's lock, the way the
  // README tells a sysop to.
  std::string NameTheTossersLock() {
    std::string flag = dir / "crashmail.prefs.busy";
    std::string config = ReadFile(net + "/CONFIG.DOG");
    WriteFile(net + "/CONFIG.DOG", config + "TOSSERLOCK " + flag + "\r\n");
    return flag;
  }
  int CrashMail(const char* command) {
    std::string out;
    return RunProgram({kCrashMail, "SETTINGS", dir / "crashmail.prefs", command}, &out);
  }

  std::string board, net;
  std::unique_ptr<PosixDos> boardDos;
};

TEST_F(CrashMailExportTest, PostedRepliesAreExportedAndTheProcessorsMarkFollows) {
  PutBoardReplyFile(ReplyBlocks(' ', 5, "ALL", "From the door", "Hello from a caller\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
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
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("New Msg 4\r"), std::string::npos) << kernel.shown;
  log = Scan();
  EXPECT_NE(log.find("Exporting message #4"), std::string::npos) << log;
  EXPECT_EQ(ProcessorMark(), 4);
}

// While CrashMail is locked (its LOCK command, or a toss or scan at work),
// `mirlow area post` waits and says so; once it is unlocked the post is
// made, and exported by the next scan.
TEST_F(CrashMailExportTest, ASysopsPostWaitsWhileTheTosserHoldsItsLock) {
  std::string flag = NameTheTossersLock();
  ASSERT_EQ(CrashMail("LOCK"), 0);
  ASSERT_TRUE(std::filesystem::exists(flag));
  Process post({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sam Sysop", "--to", "All",
                "--subject", "While locked"},
               false, true);
  EXPECT_TRUE(post.WaitFor("Waiting for the tosser to finish.", 10)) << post.output;
  usleep(1500 * 1000);
  EXPECT_EQ(post.Wait(0), -1) << "posted while the tosser held its lock: " << post.output;
  EXPECT_FALSE(std::filesystem::exists(net + "/chat/2.msg"));
  ASSERT_EQ(CrashMail("UNLOCK"), 0);
  EXPECT_EQ(post.Wait(20), 0) << post.output;
  EXPECT_NE(post.output.find("Posted 2.msg in CHAT."), std::string::npos) << post.output;
  EXPECT_FALSE(std::filesystem::exists(flag));
  std::string log = Scan();
  EXPECT_NE(log.find("Exporting message #2"), std::string::npos) << log;
}

// The door's reply meets the same lock: the caller is told, and nothing is
// written into the area while CrashMail holds it.
TEST_F(CrashMailExportTest, ADoorReplyIsNotWrittenWhileTheTosserHoldsItsLock) {
  std::string flag = NameTheTossersLock();
  ASSERT_EQ(CrashMail("LOCK"), 0);
  PutBoardReplyFile(ReplyBlocks(' ', 5, "ALL", "While locked", "Hello\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Waiting for the tosser to finish.\r"), std::string::npos) << kernel.shown;
  EXPECT_EQ(kernel.shown.find("New Msg"), std::string::npos) << kernel.shown;
  EXPECT_FALSE(std::filesystem::exists(net + "/chat/2.msg"));
  EXPECT_TRUE(std::filesystem::exists(flag));
  ASSERT_EQ(CrashMail("UNLOCK"), 0);
}

}  // namespace qwk::test

namespace qwk::test {

namespace {

// One message of a type-2 packet (FTS-0001): its packed header and strings.
struct PackedMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0;
  std::string to, from, subject, text;
};

// The packed messages of a type-2 packet: after the 58-byte packet header,
// each message begins with the word 2 and ends its text with a NUL; the
// word 0 ends the packet.
std::vector<PackedMessage> DecodePacket(const std::string& bytes) {
  std::vector<PackedMessage> out;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t at = 58;
  auto cString = [&](size_t limit, std::string* s) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos || end - at > limit) return false;
    *s = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  while (at + 34 <= bytes.size() && DecodeFixed16(b + at) == 2) {
    PackedMessage m;
    m.origNode = DecodeFixed16(b + at + 2);
    m.destNode = DecodeFixed16(b + at + 4);
    m.origNet = DecodeFixed16(b + at + 6);
    m.destNet = DecodeFixed16(b + at + 8);
    m.attribute = DecodeFixed16(b + at + 10);
    at += 14 + 20;  // the words, then the 20-byte date
    if (!cString(36, &m.to) || !cString(36, &m.from) || !cString(72, &m.subject) ||
        !cString(bytes.size(), &m.text)) {
      break;
    }
    out.push_back(m);
  }
  return out;
}

}  // namespace

// Netmail from the door reaches the systems it is for: with a route for
// every other node through the link, CrashMail's SCAN packs each netmail
// addressed to its own destination, and nothing is lost.
TEST_F(CrashMailExportTest, NetmailIsPackedForTheSystemItNames) {
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "add", board, "FidoNet", "--netmail"}, &out), 0) << out;
  WriteCrashMailSettings(dir.path(), {{"CHAT", net + "/chat"}}, net + "/netmail");
  WriteFile(dir / "crashmail.prefs",
            ReadFile(dir / "crashmail.prefs") + "ROUTE \"*:*/*.*\" \"2:250/1.0\" 2:250/12\n");
  door->networks.entries[0].areaCount = 2;  // CHAT (QWK 5) and NETMAIL (QWK 6)
  // A netmail that came in from 2:250/30 for the caller.
  StoredMessage in;
  CopyBounded(in.from, "Hank Hill", 35);
  CopyBounded(in.to, "John Doe", 35);
  CopyBounded(in.subject, "Hello", 71);
  CopyBounded(in.date, "01 Apr 94  10:00:00", 19);
  in.origNet = 250;
  in.origNode = 30;
  in.destNet = 250;
  in.destNode = 12;
  in.attribute = kAttrPrivate;
  in.text = "\x01MSGID: 2:250/30 00001234\rHi John\r";
  WriteFile(net + "/netmail/2.msg", EncodeStoredMessage(in));

  PutBoardReplyFile(ReplyBlocks('*', 6, "Grace Gale@2:250/20", "To Grace", "For Grace\r") +
                    ReplyBlocks('*', 6, "Ivy Irons", "To Ivy", "To: 1:234/5.6\rFor Ivy\r") +
                    ReplyBlocks('*', 6, "HANK HILL", "Re: Hello", "For Hank\r", -1, "2"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  std::string log = Scan();
  EXPECT_EQ(log.find("message lost"), std::string::npos) << log;
  std::vector<PackedMessage> packed;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out")) {
    if (!e.is_regular_file()) continue;
    for (const PackedMessage& m : DecodePacket(ReadFile(e.path()))) packed.push_back(m);
  }
  struct Want {
    const char *to, *marker;
    uint16_t destNet, destNode;
    const char* intl;  // "" when none is needed
  } want[] = {
      {"Grace Gale", "For Grace\r", 250, 20, ""},
      {"Ivy Irons", "For Ivy\r", 234, 5, "\x01INTL 1:234/5 2:250/12\r"},
      {"Hank Hill", "For Hank\r", 250, 30, ""},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.to);
    auto it = std::find_if(packed.begin(), packed.end(),
                           [&](const PackedMessage& m) { return m.text.find(w.marker) != std::string::npos; });
    ASSERT_NE(it, packed.end()) << log;
    EXPECT_EQ(it->to, w.to);
    EXPECT_EQ(it->destNet, w.destNet);
    EXPECT_EQ(it->destNode, w.destNode);
    EXPECT_EQ(it->origNet, 250);
    EXPECT_EQ(it->origNode, 12);
    if (*w.intl) {
      EXPECT_NE(it->text.find(w.intl), std::string::npos) << it->text;
    }
    EXPECT_NE(it->text.find("\x01MSGID: 2:250/12 "), std::string::npos);
  }
  EXPECT_EQ(packed.size(), 3u);
}

}  // namespace qwk::test
