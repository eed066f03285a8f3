// Replies posted into echo and netmail areas: the message as written, the
// access check, the automatic subscription and the area's number.
#include "reply/network_reply.h"

#include "areas/subscriptions.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

// Posts replies into areas of FidoNet networks and checks what ends up on disk, on the screen and
// in the caller's area record. SetUp gives one network behind the five local conference numbers,
// so QWK 5, 6 and 7 mean CHAT, TECH and NETMAIL. The fixture tests write a reply file, run
// DeliverReplyFile on the door and read the area directories back. The area lists on disk and the
// door's network table have to agree on the number of areas before delivery, or the network's
// replies stay unposted. The origin line's length is tested without a door.
class NetworkReplyTest : public ReplyFixture {
 protected:
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
  }
  std::string Tail(const std::string& origin = "Mirlow Test Board") {
    return std::string(kTearLine) + " * Origin: " + origin + " - (2:250/12)\r\n";
  }
};

TEST_F(NetworkReplyTest, EchoReplyIsStoredWithItsHeaderTearAndOriginLines) {
  kernel.yieldStep = 0;
  PutReplyFile(ReplyBlocks(' ', 5, "ALL", "Hello echo", "First line\rSecond line\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  std::map<int, std::string> chat = AreaMessages("fido/chat");
  ASSERT_EQ(chat.size(), 1u);
  ASSERT_TRUE(chat.count(2));  // an empty area: never 1.msg
  const std::string& file = chat[2];
  StoredMessage m = StoredHeader(file);
  // The packet's From field holds JOHN DOE; the stored sender has the caller's own spelling, so it
  // is not copied from the packet.
  EXPECT_STREQ(m.from, "John Doe");
  // Without the header's padding.
  EXPECT_EQ(std::string(m.to), "ALL");
  EXPECT_EQ(std::string(m.subject), "Hello echo");
  // The time of the post; the reply's own header says 13:05.
  EXPECT_STREQ(m.date, "02 Apr 94  13:18:29");
  EXPECT_EQ(m.origNet, 250);
  EXPECT_EQ(m.origNode, 12);
  EXPECT_EQ(m.destNet, 0);
  EXPECT_EQ(m.destNode, 0);
  EXPECT_EQ(m.attribute, kAttrLocal);
  EXPECT_EQ(m.replyTo, 0);
  // The first serial of a network is the time of the post.
  std::string serial = StringPrintf("%08x", static_cast<unsigned>(door->dos().Now()));
  // The expected serial is read from the clock after delivery, so the clock must still show the
  // time of the post. The literal is split before CHRS because C is a hex digit and would be taken
  // into the \x01 escape.
  EXPECT_EQ(StoredText(file), "\x01MSGID: 2:250/12 " + serial + "\r\x01" "CHRS: CP437 2\r\x01PID: MirlowQWK 2.10\r" +
                                  "First line\rSecond line\r" + Tail());
  EXPECT_EQ(kernel.shown,
            "Updating 'mail\\MYBBS.MSG'\rFido Msg - CHAT\rAuto subscribing to CHAT\rNew Msg 2\rFrom: John Doe\r");

  // The caller now takes CHAT: the next download of Fido collects it.
  CopyBounded(net->directory, "fido\\", 58);
  // Read back through the host, so the subscription must have been saved and not just set in
  // memory.
  ASSERT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
  int slot = FindAreaSlot(net->userAreas, "CHAT", nullptr);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(net->userAreas.Subscribed(slot));
}

TEST_F(NetworkReplyTest, HeaderFieldsFollowTheReplyAndTheArea) {
  // CHAT signs with the caller's second name (REAL=Y).
  WriteFile(dir / "fido/areas.bbs",
            std::string(70, 'O') + "\nfido\\chat CHAT\nREAL=Y\nfido\\tech TECH\nfido\\netmail NETMAIL\n");
  // Status '*' marks a private reply and must set kAttrPrivate. The second reply counts one block,
  // its header, and so has no text.
  PutReplyFile(ReplyBlocks('*', 7, "Sam Sysop@2:250/20", "Netmail", "private\r") +
               ReplyBlocks(' ', 5, "ALL", "Signed", "", 1) +
               ReplyBlocks('-', 6, "ALL", "100% sure", "50% %s %d %n\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  // 54 of the 70 origin characters fit: 11 for the lead-in, 54, and 13 for the address part make
  // 78.
  std::string origin(54, 'O');
  std::string originLine = " * Origin: " + origin + " - (2:250/12)";
  EXPECT_EQ(originLine.size(), 78u);
  std::map<int, std::string> netmail = AreaMessages("fido/netmail");
  ASSERT_EQ(netmail.size(), 1u);
  EXPECT_EQ(StoredHeader(netmail.begin()->second).attribute, kAttrLocal | kAttrPrivate);
  EXPECT_STREQ(StoredHeader(netmail.begin()->second).from, "John Doe");

  std::map<int, std::string> chat = AreaMessages("fido/chat");
  ASSERT_EQ(chat.size(), 1u);
  // REAL=Y follows the CHAT line and affects CHAT; NETMAIL in the same list still signs John Doe.
  EXPECT_STREQ(StoredHeader(chat.begin()->second).from, "Johnny");
  EXPECT_NE(kernel.shown.find("From: Johnny\r"), std::string::npos);
  // A reply of its header alone: the tear and origin lines only.
  EXPECT_EQ(WithoutKludges(StoredText(chat.begin()->second)), std::string(kTearLine) + originLine + "\r\n");

  std::map<int, std::string> tech = AreaMessages("fido/tech");
  ASSERT_EQ(tech.size(), 1u);
  // The percent signs must come through unchanged, so the text cannot be used as a format string
  // on its way.
  EXPECT_EQ(WithoutKludges(StoredText(tech.begin()->second)),
            "50% %s %d %n\r" + std::string(kTearLine) + originLine + "\r\n");
}

TEST_F(NetworkReplyTest, DeniedAreasStoreNothingAndTheNextReplyFollows) {
  WriteFile(dir / "fido/tech/mirlow.acc", "Mary Smith\n");
  PutReplyFile(ReplyBlocks(' ', 6, "ALL", "Denied", "no\r") + ReplyBlocks(' ', 5, "ALL", "Fine", "yes\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  EXPECT_NE(kernel.shown.find("Fido Msg - TECH\rDenied access to TECH. Contact Sysop.\r"), std::string::npos);
  EXPECT_EQ(kernel.shown.find("Auto subscribing to TECH"), std::string::npos);
  EXPECT_TRUE(AreaMessages("fido/tech").empty());
  std::map<int, std::string> chat = AreaMessages("fido/chat");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(WithoutKludges(StoredText(chat.begin()->second)).substr(0, 4), "yes\r");
  EXPECT_TRUE(KeptFiles().empty());  // denied is an answer, not a failure
}

TEST_F(NetworkReplyTest, AnAreaListChangedSinceStartUpKeepsTheNetworksRepliesForTheNextUpload) {
  // The area list lost TECH since start-up: the packet's numbers 6 and 7
  // would now name other areas (NETMAIL moved up to 6). Nothing of the
  // network is posted; the other replies go on.
  WriteFile(dir / "fido/areas.bbs", "Origin\nfido\\chat CHAT\nfido\\netmail NETMAIL\n");
  PutReplyFile(ReplyBlocks(' ', 6, "ALL", "For TECH", "tech\r") + ReplyBlocks('*', 7, "X", "Netmail", "net\r") +
               ReplyBlocks('+', 0, "Mary", "Email", "mail\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Reply 1 (to ALL"), std::string::npos) << kernel.shown;
  EXPECT_NE(kernel.shown.find("Reply 2 (to X"), std::string::npos) << kernel.shown;
  EXPECT_TRUE(AreaMessages("fido/chat").empty());
  EXPECT_TRUE(AreaMessages("fido/netmail").empty());
  EXPECT_EQ(Emails().size(), 1u);
  EXPECT_EQ(door->networks.entries[0].areaCount, 3);
  // One kept file, though two replies stayed unposted; the email is already stored.
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{"00000001.msg"});
}

TEST_F(NetworkReplyTest, ConferenceNumbersFindTheirNetworkAndArea) {
  // localConferenceCount 5 and networks of 4 and 6 areas: QWK 11 is area 2
  // of the second network.
  std::string list = "Origin\n";
  for (const char* tag : {"A0", "A1", "A2", "A3"}) {
    std::filesystem::create_directories(dir / ("fido/" + std::string(tag)));
    list += std::string("fido\\") + tag + " " + tag + "\n";
  }
  WriteFile(dir / "fido/areas.bbs", list);
  std::string second = "Other origin\n";
  for (const char* tag : {"B0", "B1", "B2", "B3", "B4", "B5"}) {
    std::filesystem::create_directories(dir / ("other/" + std::string(tag)));
    second += std::string("other\\") + tag + " " + tag + "\n";
  }
  WriteFile(dir / "other/config.dog", "NODE 2:250/12\n");
  WriteFile(dir / "other/areas.bbs", second);
  NetworkTable& t = door->networks;
  t.networkCount = 2;
  // Has to match the four areas just listed. Fido then covers QWK 5 to 8 and Other 9 to 14, so 11
  // - 9 = 2 gives B2, counting from 0.
  t.entries[0].areaCount = 4;
  CopyBounded(t.entries[1].name, "Other", 79);
  CopyBounded(t.entries[1].directory, "other\\", 58);
  t.entries[1].areaCount = 6;
  PutReplyFile(ReplyBlocks(' ', 11, "ALL", "Where?", "here\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Other Msg - B2\r"), std::string::npos);
  EXPECT_EQ(AreaMessages("other/B2").size(), 1u);
}

TEST(OriginLineTest, KeepsTheLineWithin78Characters) {
  // In the last case the address part takes 22 characters, so 78 - 11 - 22 = 45 of the origin
  // remain; the address itself is kept whole.
  struct Case {
    std::string text;
    int zone, net, node;
    std::string line;
  } cases[] = {
      {"Short", 2, 250, 12, " * Origin: Short - (2:250/12)\r\n"},
      {"", 1, 1, 1, " * Origin:  - (1:1/1)\r\n"},
      {std::string(70, 'x'), 2, 250, 12, " * Origin: " + std::string(54, 'x') + " - (2:250/12)\r\n"},
      {std::string(126, 'y'), 32767, 32767, 32767, " * Origin: " + std::string(45, 'y') + " - (32767:32767/32767)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string line = OriginLine(c.text.c_str(), c.zone, c.net, c.node);
    EXPECT_EQ(line, c.line);
    // 78 characters and the closing CR LF.
    EXPECT_LE(line.size(), 80u);
  }
}

}  // namespace qwk::test
