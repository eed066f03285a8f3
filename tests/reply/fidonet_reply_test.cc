// Echo and netmail replies as FidoNet software expects them: one tear line,
// fields without padding, the answered message's spelling and MSGID, MSGID
// serials, and netmail that names where it goes or comes back to the caller.
#include <set>

#include "areas/message_kludges.h"
#include "areas/message_serials.h"
#include "support/le.h"
#include "testing/fault_dos.h"
#include "reply/netmail_address.h"
#include "reply/network_reply.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

// A tear line counts as the reader's own only when it is the last line with text. Returns after it
// are dropped, and a missing one is added before the origin line. A row of ten dashes is no tear
// line, and neither is a quoted one with text below it; both get the door's kTearLine as well.
TEST(SignedTextTest, OneTearLineTheReadersWhenTheTextEndsWithOne) {
  const std::string origin = " * Origin: Board - (2:250/12)\r\n";
  struct Case {
    const char* text;
    std::string stored;
  } cases[] = {
      {"Hello\r--- MultiMail/Linux v0.52\r", "Hello\r--- MultiMail/Linux v0.52\r" + origin},
      {"Hello\r--- MultiMail/Linux v0.52\r\r\r", "Hello\r--- MultiMail/Linux v0.52\r" + origin},
      {"Hello\r--- X", "Hello\r--- X\r" + origin},
      {"Hello\r", "Hello\r" + std::string(kTearLine) + origin},
      {"Hello\r----------\r", "Hello\r----------\r" + std::string(kTearLine) + origin},
      {"--- quoted\rmy answer\r", "--- quoted\rmy answer\r" + std::string(kTearLine) + origin},
      {"", std::string(kTearLine) + origin},
  };
  for (const Case& c : cases) EXPECT_EQ(SignedText(c.text, origin), c.stored) << c.text;
}

// The address may stand after an @ in the To field or in a To: line that opens the text. A To:
// line with an address alone takes the name from the To field, so an empty field finds nothing. A
// To: line further down is ordinary text, and 0:0/0 is refused as an address.
TEST(NetmailAddressTest, TheFormsACallerWritesADestinationIn) {
  struct Case {
    const char* to;
    const char* text;
    bool found;
    const char* name;
    FidoAddress address;
    // A To: line that gave the address is cut from the text with its return; in the rows that find
    // nothing, the text must come back unchanged.
    const char* textAfter;
  } cases[] = {
      {"Grace Gale@2:250/20", "Hi\r", true, "Grace Gale", {2, 250, 20, 0}, "Hi\r"},
      {"Grace Gale @ 1:234/5.6", "Hi\r", true, "Grace Gale", {1, 234, 5, 6}, "Hi\r"},
      {"Grace", "To: Grace Gale-Longname@21:1/101.5\rHi\r", true, "Grace Gale-Longname", {21, 1, 101, 5}, "Hi\r"},
      {"Grace Gale", "To: 2:250/20\rHi\r", true, "Grace Gale", {2, 250, 20, 0}, "Hi\r"},
      {"Grace Gale", "  to:2:250/20.1\rHi\r", true, "Grace Gale", {2, 250, 20, 1}, "Hi\r"},
      {"Grace Gale", "To: 2:250/20", true, "Grace Gale", {2, 250, 20, 0}, ""},
      // No destination: the text stays as it is.
      {"Grace Gale", "Hi\r", false, "", {}, "Hi\r"},
      {"Grace Gale", "To: Grace Gale\rHi\r", false, "", {}, "To: Grace Gale\rHi\r"},
      {"Grace Gale", "Hi\rTo: 2:250/20\r", false, "", {}, "Hi\rTo: 2:250/20\r"},
      {"Grace@Home", "Hi\r", false, "", {}, "Hi\r"},
      {"@2:250/20", "Hi\r", false, "", {}, "Hi\r"},
      {"Grace Gale@0:0/0", "Hi\r", false, "", {}, "Hi\r"},
      {"", "To: 2:250/20\rHi\r", false, "", {}, "To: 2:250/20\rHi\r"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(++row) + ": " + c.to);
    // FindNetmailDestination edits the text through its pointer, so each row hands it a copy.
    std::string text = c.text;
    NetmailDestination d;
    EXPECT_EQ(FindNetmailDestination(c.to, &text, &d), c.found);
    EXPECT_EQ(text, c.textAfter);
    // The destination has a meaning only after a find, so the other rows do not look at it.
    if (c.found) {
      EXPECT_EQ(d.name, c.name);
      EXPECT_EQ(d.address, c.address) << FidoAddressText(d.address);
    }
  }
}

class FidoNetReplyTest : public ReplyFixture {
 protected:
  // The tests below rely on the areas this gives them: QWK conference 5 is fido/chat, 6 is
  // fido/tech and 7 is fido/netmail.
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
  }
  // A message as the tosser leaves it in an area directory.
  void PutStored(const std::string& area, int number, const char* from, const char* to, const std::string& text,
                 uint16_t origNet = 0, uint16_t origNode = 0, uint16_t attribute = 0) {
    StoredMessage m;
    // The bounds are one less than the field sizes, which leaves room for the NUL that ends the
    // string.
    CopyBounded(m.from, from, sizeof(m.from) - 1);
    CopyBounded(m.to, to, sizeof(m.to) - 1);
    CopyBounded(m.subject, "Original", sizeof(m.subject) - 1);
    CopyBounded(m.date, "01 Apr 94  10:00:00", sizeof(m.date) - 1);
    m.origNet = origNet;
    m.origNode = origNode;
    m.attribute = attribute;
    m.text = text;
    WriteFile(dir / area + "/" + std::to_string(number) + ".msg", EncodeStoredMessage(m));
  }
  // A missing kludge reads as "(none)", so a test can expect its absence with a plain comparison
  // and still tell it from an empty value.
  std::string Kludge(const std::string& file, const char* name) {
    std::string v;
    return FindKludge(StoredText(file), name, &v) ? v : "(none)";
  }
  // The message the door posted (the highest number of the area).
  std::string Posted(const std::string& area) {
    // The map is ordered by message number, so its last entry is the highest. An empty area gives
    // an empty string, which holds no header to decode.
    std::map<int, std::string> all = AreaMessages(area);
    return all.empty() ? std::string() : all.rbegin()->second;
  }
};

TEST_F(FidoNetReplyTest, AnEchoReplyIsOneCleanMessage) {
  PutStored("fido/chat", 2, "Alice Archer", "All", "\x01MSGID: 2:250/20 0000abcd\rHello all\r", 0, 0);
  // The caller's reader sends the name in capitals and "2" as the number of the message answered;
  // the spelling and the REPLY kludge expected below come from that stored message.
  PutReplyFile(ReplyBlocks(' ', 5, "ALICE ARCHER", "Re: Original",
                           "Hi Alice\r--- MultiMail/Linux v0.52\r", -1, "2"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::string file = Posted("fido/chat");
  ASSERT_FALSE(file.empty()) << kernel.shown;
  StoredMessage m = StoredHeader(file);
  EXPECT_STREQ(m.to, "Alice Archer");
  EXPECT_STREQ(m.subject, "Re: Original");
  std::string text = StoredText(file);
  EXPECT_EQ(WithoutKludges(text), "Hi Alice\r--- MultiMail/Linux v0.52\r * Origin: Mirlow Test Board - (2:250/12)\r\n");
  EXPECT_EQ(Kludge(file, "REPLY"), "2:250/20 0000abcd");
  EXPECT_EQ(Kludge(file, "CHRS"), "CP437 2");
  EXPECT_EQ(Kludge(file, "PID"), "MirlowQWK 2.10");
  // The first nine characters are the board's address and a blank. The serial after them depends
  // on the clock and is left out of the comparison.
  EXPECT_EQ(Kludge(file, "MSGID").substr(0, 9), "2:250/12 ");
  size_t tears = 0;
  // Each step moves one character past the last match, so the loop goes on to the next line that
  // starts with three dashes. A count of two would mean the door had added its own tear line below
  // the reader's.
  for (size_t at = 0; (at = text.find("\r---", at)) != std::string::npos; ++at) ++tears;
  EXPECT_EQ(tears, 1u);
}

// Two things are taken from the message answered, under different conditions. Its MSGID becomes
// the REPLY kludge whoever the reply is addressed to, as the Somebody Else row shows. Its author's
// spelling replaces the To name only if the two match apart from case. References 0 and 77 lead to
// no stored message, so the name stays in capitals and no REPLY is written.
TEST_F(FidoNetReplyTest, TheOriginalsSpellingAndMsgidOnlyFromTheMessageAnswered) {
  PutStored("fido/chat", 2, "Alice Archer", "All", "\x01MSGID: 2:250/20 0000abcd\rHello\r");
  PutStored("fido/chat", 3, "Bob Baker", "All", "No MSGID here\r");
  // The caller is John Doe, so this private message from Carol to Dave must give away neither its
  // spelling nor its MSGID.
  PutStored("fido/chat", 4, "Carol Cole", "Dave", "\x01MSGID: 2:250/30 00000004\rPrivate\r", 0, 0, kAttrPrivate);
  struct Case {
    const char* to;
    const char* reference;
    const char* storedTo;
    const char* reply;
  } cases[] = {
      {"ALICE ARCHER", "2", "Alice Archer", "2:250/20 0000abcd"},
      {"Somebody Else", "2", "Somebody Else", "2:250/20 0000abcd"},
      {"BOB BAKER", "3", "Bob Baker", "(none)"},
      {"ALICE ARCHER", "0", "ALICE ARCHER", "(none)"},
      {"ALICE ARCHER", "77", "ALICE ARCHER", "(none)"},
      // A private message neither to nor from the caller is not read.
      {"CAROL COLE", "4", "CAROL COLE", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " ref " + c.reference);
    kernel.shown.clear();
    PutReplyFile(ReplyBlocks(' ', 5, c.to, "Re: Original", "text\r", -1, c.reference));
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
    // Replies from earlier rows stay in the area; the highest number is the one this row posted.
    std::string file = Posted("fido/chat");
    EXPECT_STREQ(StoredHeader(file).to, c.storedTo);
    EXPECT_EQ(Kludge(file, "REPLY"), c.reply);
  }
}

TEST_F(FidoNetReplyTest, MsgidSerialsNeverRepeatInTheNetworkAcrossRunsAndAreas) {
  // Two uploads in the same second: the serials run ahead of the clock.
  std::set<std::string> ids;
  size_t posts = 0;
  for (int run = 0; run < 2; ++run) {
    std::string replies;
    for (int i = 0; i < 20; ++i) {
      // Conferences 5 and 6 take turns, so both areas draw serials within one delivery, and a
      // count kept for each area alone would repeat.
      replies += ReplyBlocks(' ', static_cast<uint16_t>(5 + i % 2), "ALL", "S", std::to_string(run) + "x\r");
    }
    PutReplyFile(replies);
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
  }
  for (const char* area : {"fido/chat", "fido/tech"}) {
    for (const auto& [n, file] : AreaMessages(area)) {
      ++posts;
      // The set drops repeats. All these MSGIDs begin with the same board address, so 40 different
      // ones need 40 different serials.
      ids.insert(Kludge(file, "MSGID"));
    }
  }
  EXPECT_EQ(posts, 40u);
  EXPECT_EQ(ids.size(), 40u);
  // A serial file lost (or an old one put back) gives no serial again once
  // the clock has passed the serials given: the time is the floor.
  std::filesystem::remove(dir / "fido/msgid.dat");
  // With the serial file gone, the time alone sets the next serial. If the clock stood still, a
  // serial given to one of the 40 posts could come up again.
  clock.Advance(60);
  PutReplyFile(ReplyBlocks(' ', 5, "ALL", "After", "x\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::string id = Kludge(Posted("fido/chat"), "MSGID");
  EXPECT_EQ(ids.count(id), 0u) << id;
}

namespace {

// Counts the opens of the door's mark files for a raise (read and write)
// and the holds of the serial file.
class OpenCountingDos : public FaultDos {
 public:
  explicit OpenCountingDos(Dos* base) : FaultDos(base) {}
  using FaultDos::Open;
  // Declaring this overload hides the base class's other Open functions, which is why the using
  // line brings them back.
  Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) override {
    std::string name = dosPath.str();
    // "mirlow.MSG" has ten characters; the length test keeps the subtraction from wrapping round
    // on a shorter path. The '+' picks out opens for update, so a plain read of the mark is not
    // counted.
    if (name.size() >= 10 && EqualNoCase(name.substr(name.size() - 10).c_str(), "mirlow.MSG") &&
        std::strchr(mode, '+')) {
      ++markRaises;
    }
    Status opened = FaultDos::Open(dosPath, mode, share, file);
    // A raise is counted when it is tried, but a serial take only if the open succeeds, so trying
    // a serial file that does not exist yet adds nothing.
    if (opened.ok() && name.find(kSerialFileName) != std::string::npos && std::strchr(mode, '+')) ++serialTakes;
    return opened;
  }
  int markRaises = 0, serialTakes = 0;
};

// The mark is a 16-bit number in the header's reply-to field. A file shorter than a header gives
// 0, so nothing is read past its end.
uint16_t DoorMark(const std::string& file) {
  return file.size() >= kStoredHeaderSize ? DecodeFixed16(reinterpret_cast<const uint8_t*>(file.data()) + kStoredReplyTo)
                                          : 0;
}

}  // namespace

// A raise for each reply would make seven. The mark is raised when the area changes or the file
// ends, and the email between ends the TECH run, so CHAT, TECH and CHAT again make three.
TEST_F(FidoNetReplyTest, RepliesInARowIntoAnAreaRaiseItsMarkOnceWhenTheRunEnds) {
  OpenCountingDos counting(&dos);
  // The platform and the host each hold their own pointer to the DOS layer; both must lead to the
  // counter, or opens through the other would be missed.
  door->platform.dos = &counting;
  door->host.dos = &counting;
  // Runs: CHAT x3, TECH x2, then an email, then CHAT x2; the file ends.
  std::string replies;
  for (int i = 0; i < 3; ++i) replies += ReplyBlocks(' ', 5, "ALL", "Chat " + std::to_string(i), "x\r");
  for (int i = 0; i < 2; ++i) replies += ReplyBlocks(' ', 6, "ALL", "Tech " + std::to_string(i), "x\r");
  replies += ReplyBlocks('+', 0, "Sam Sysop", "Between", "a letter\r");
  for (int i = 3; i < 5; ++i) replies += ReplyBlocks(' ', 5, "ALL", "Chat " + std::to_string(i), "x\r");
  PutReplyFile(replies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  // The counter is a local of this test and is gone before the fixture is torn down, so the door
  // must not keep pointing at it.
  door->platform.dos = &dos;
  door->host.dos = &dos;
  EXPECT_EQ(AreaMessages("fido/chat").size(), 5u);
  EXPECT_EQ(AreaMessages("fido/tech").size(), 2u);
  EXPECT_EQ(Emails().size(), 1u);
  // One raise a run, each to the run's highest post.
  EXPECT_EQ(counting.markRaises, 3);
  EXPECT_EQ(DoorMark(ReadFile(dir / "fido/chat/mirlow.msg")), AreaMessages("fido/chat").rbegin()->first);
  EXPECT_EQ(DoorMark(ReadFile(dir / "fido/tech/mirlow.msg")), AreaMessages("fido/tech").rbegin()->first);
  // Seven serials in blocks of 1, 2 and 4; each MSGID distinct.
  EXPECT_EQ(counting.serialTakes, 3);
  std::set<std::string> ids;
  for (const char* area : {"fido/chat", "fido/tech"}) {
    for (const auto& [n, file] : AreaMessages(area)) ids.insert(Kludge(file, "MSGID"));
  }
  EXPECT_EQ(ids.size(), 7u);
}

// Grace's header holds only net 234 and node 5; her zone comes from the INTL line, which names the
// destination first and the origin second, and her point from FMPT. The answer turns them round
// into INTL 1:234/5 2:250/12 and TOPT 7. The literal is split before FMPT because the F would
// otherwise be read as part of the hex escape.
TEST_F(FidoNetReplyTest, NetmailGoesWhereTheCallerSendsIt) {
  // Netmail replies (QWK 7): by address, by a To: line, and in answer to a
  // netmail that came in from another zone's point.
  PutStored("fido/netmail", 2, "Grace Gale", "John Doe", "\x01INTL 2:250/12 1:234/5\r\x01" "FMPT 7\rHello John\r",
            234, 5, kAttrPrivate);
  // Hank's message has no INTL line, so his address is taken to be in the board's own zone, and
  // the answer to 250/20 needs no INTL line either.
  PutStored("fido/netmail", 3, "Hank Hill", "John Doe", "Hi from next door\r", 250, 20, kAttrPrivate);
  struct Case {
    const char* to;
    const char* text;
    const char* reference;
    const char* storedTo;
    uint16_t destNet, destNode;
    const char* addressing;  // the INTL, FMPT and TOPT lines
    const char* body;        // the text before the tear line
  } cases[] = {
      {"Ivy Irons@2:250/30", "Hi Ivy\r", "0", "Ivy Irons", 250, 30, "", "Hi Ivy\r"},
      {"Ivy Irons@1:234/6.2", "Hi Ivy\r", "0", "Ivy Irons", 234, 6, "\x01INTL 1:234/6 2:250/12\r\x01TOPT 2\r",
       "Hi Ivy\r"},
      {"Jo", "To: Josephine Longfellow-Smythe@2:250/31\rHi Jo\r", "0", "Josephine Longfellow-Smythe", 250, 31, "",
       "Hi Jo\r"},
      {"Kim Kay", "To: 2:250/32\rHi Kim\r", "0", "Kim Kay", 250, 32, "", "Hi Kim\r"},
      {"GRACE GALE", "Thanks Grace\r", "2", "Grace Gale", 234, 5, "\x01INTL 1:234/5 2:250/12\r\x01TOPT 7\r",
       "Thanks Grace\r"},
      {"HANK HILL", "Thanks Hank\r", "3", "Hank Hill", 250, 20, "", "Thanks Hank\r"},
      // An address the caller writes wins over the message answered.
      {"Hank Hill@2:250/40", "Elsewhere\r", "3", "Hank Hill", 250, 40, "", "Elsewhere\r"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(++row) + ": " + c.to);
    PutReplyFile(ReplyBlocks('*', 7, c.to, "Netmail", c.text, -1, c.reference));
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
    std::string file = Posted("fido/netmail");
    StoredMessage m = StoredHeader(file);
    EXPECT_STREQ(m.to, c.storedTo);
    EXPECT_EQ(m.destNet, c.destNet);
    EXPECT_EQ(m.destNode, c.destNode);
    EXPECT_EQ(m.origNet, 250);
    EXPECT_EQ(m.origNode, 12);
    // The whole attribute word is compared, so a flag carried over from the message answered would
    // fail here.
    EXPECT_EQ(m.attribute, kAttrLocal | kAttrPrivate);
    std::string kludges = KludgesOf(StoredText(file));
    EXPECT_EQ(kludges.substr(0, std::strlen(c.addressing)), c.addressing);
    EXPECT_NE(kludges.find("\x01MSGID: 2:250/12 "), std::string::npos);
    // The two characters beyond the body are the line break that opens the door's tear line. They
    // show that the body ends there, and starting at the first character shows that a To: line
    // used as the address is gone.
    EXPECT_EQ(WithoutKludges(StoredText(file)).substr(0, std::strlen(c.body) + 2), c.body + std::string("\r\n"));
  }
  // The two messages stored above stay, and each row adds one; none of them comes back to the
  // caller as email.
  EXPECT_EQ(AreaMessages("fido/netmail").size(), 2u + std::size(cases));
  EXPECT_TRUE(Emails().empty());
}

TEST_F(FidoNetReplyTest, NetmailThatNamesNoSystemComesBackAsEmail) {
  // The name has no address, the text no To: line, and no message is given as answered, so there
  // is nothing to take a destination from. The echo reply behind it shows that delivery goes on.
  PutReplyFile(ReplyBlocks('*', 7, "Grace Gale", "Lost?", "Where does this go?\r") +
               ReplyBlocks(' ', 5, "ALL", "Echo after it", "fine\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_TRUE(AreaMessages("fido/netmail").empty());
  EXPECT_NE(kernel.shown.find("Netmail to Grace Gale names no address (Name@Zone:Net/Node); it is not sent and "
                              "comes back to you as email.\r"),
            std::string::npos)
      << kernel.shown;
  EXPECT_EQ(kernel.shown.find("New Msg 2\rFrom: John Doe\r"), kernel.shown.rfind("New Msg"));
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].to, "John Doe");
  EXPECT_EQ(mail[0].from, "John Doe");
  EXPECT_EQ(mail[0].subject, "Lost?");
  // A match at position 0 means that the letter opens with the explanation; the caller's own text
  // follows after an empty line, so it is not lost.
  EXPECT_EQ(mail[0].text.rfind("Your netmail to Grace Gale was not sent: it names no address.", 0), 0u)
      << mail[0].text;
  EXPECT_NE(mail[0].text.find("\r\rWhere does this go?\r"), std::string::npos);
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
  // Netmail that came back counts as dealt with. If it were kept, the next upload would return it
  // once more.
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace qwk::test
