// Replies delivered on the host: email, sysop comments and host-conference
// messages, read from a reply file through the intake, on the real record
// store.
#include "reply/host_delivery.h"

#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

namespace {

// 2 April 1994 13:18 as the host keeps it.
constexpr uint16_t kToday = 34426;
// The hour times 128 plus the minute: 13:18 is 1664 + 18 = 1682.
constexpr uint16_t kNow = 13 * 128 + 18;

}  // namespace

class HostDeliveryTest : public ReplyFixture {};

// The status character and the conference decide the way together. Status '+' and '-' in
// conference 0 and '*' in conference 2 make email to the name in To, while '~' goes to the sysop
// whatever To says. Carol's reply is a header block alone, and its empty subject is stored as one
// blank.
TEST_F(HostDeliveryTest, EmailAndSysopCommentsBecomeEmailRecords) {
  PutReplyFile(ReplyBlocks('+', 0, "Mary Smith", "Hello there", "Line one\rLine two\r") +
               ReplyBlocks('~', 1, "Whoever", "About the board", "Thanks!\r") +
               ReplyBlocks('*', 2, "BOB", "Private, in a conference", "psst\r") +
               ReplyBlocks('-', 0, "Carol", "", "", 1));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  std::vector<Mail> mail = Emails();  // in key order: addressee
  // The loop below uses the index of each email to look into the four wanted rows, so a wrong
  // count has to stop the test here.
  ASSERT_EQ(mail.size(), 4u);
  struct Want {
    const char *to, *subject, *text;
  } want[] = {
      {"BOB", "Private, in a conference", "psst\r"},
      {"Carol", " ", ""},
      {"Mary Smith", "Hello there", "Line one\rLine two\r"},
      {"Sam Sysop", "About the board", "Thanks!\r"},
  };
  for (size_t i = 0; i < mail.size(); ++i) {
    SCOPED_TRACE(want[i].to);
    EXPECT_EQ(mail[i].to, want[i].to);
    EXPECT_EQ(mail[i].from, "John Doe");
    EXPECT_EQ(mail[i].subject, want[i].subject);
    EXPECT_EQ(mail[i].text, want[i].text);
    EXPECT_EQ(mail[i].date, kToday);
    EXPECT_EQ(mail[i].time, kNow);
    EXPECT_EQ(mail[i].status, 1);
  }
  // The screen line shows the To field with its padding blanks, while the stored addressee has
  // none.
  EXPECT_NE(kernel.shown.find("Email to Mary Smith               \r"), std::string::npos);
  EXPECT_NE(kernel.shown.find("Comment to Sysop (Sam Sysop)\r"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "mail/MYBBS.MSG"));
}

// The NUL is joined on as a single character, because a string made from a plain literal would end
// at it.
TEST_F(HostDeliveryTest, ReplyTextIsDataWhateverBytesItHolds) {
  // Percent signs, escape sequences and a NUL in the middle of a block: the
  // text keeps them (the NUL as a blank, so nothing after it is lost), and
  // the caller's screen never gets the reply's control bytes.
  std::string text = std::string("100% %s %d %n\x1b[2J") + '\0' + "after the NUL\r";
  PutReplyFile(ReplyBlocks('+', 0, "Mary\x1b[5m", "%s%s%s%n", text));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].to, "Mary\x1b[5m");
  EXPECT_EQ(mail[0].subject, "%s%s%s%n");
  EXPECT_EQ(mail[0].text, "100% %s %d %n\x1b[2J after the NUL\r");
  // The stored email keeps the escape byte in name and text; on the screen a '?' stands in its
  // place, so a reply cannot steer the caller's terminal.
  EXPECT_EQ(kernel.shown.find('\x1b'), std::string::npos);
  EXPECT_NE(kernel.shown.find("Email to Mary?[5m"), std::string::npos);
}

TEST_F(HostDeliveryTest, NulPaddingAddsNoTextWhereverTheReplyGoes) {
  FidoNetwork();
  // A reader that pads with NULs: the last text block, and a whole block of
  // padding after it.
  auto padded = [](char status, uint16_t conference) {
    // The 3 is the block count in the header: the header itself and two text blocks. Only the
    // header is kept from this reply; the 256 bytes behind it are replaced by the padded text.
    std::string reply = ReplyBlocks(status, conference, "ALL", "Padded", "x", 3);
    std::string text = "Hello\xE3" + std::string(", world\xE3");
    text.resize(256, '\0');
    return reply.substr(0, 128) + text;
  };
  PutReplyFile(padded('+', 0) + padded(' ', 5));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  // The text proper takes 14 bytes, so 242 NULs follow it. Both E3 line ends become returns, and
  // the NULs leave neither blanks nor empty lines.
  EXPECT_EQ(mail[0].text, "Hello\r, world\r");
  std::map<int, std::string> posts = AreaMessages("fido/chat");
  ASSERT_EQ(posts.size(), 1u);
  // The door's tear line follows straight after the text, so no padding went into the area message
  // either.
  EXPECT_EQ(WithoutKludges(StoredText(posts.begin()->second)).rfind("Hello\r, world\r\r\n--- ", 0), 0u)
      << StoredText(posts.begin()->second);
}

TEST_F(HostDeliveryTest, SeventyBlockEmailKeepsWhatFitsAndTheNextReplyFollows) {
  std::string text;
  for (int k = 0; k < 70; ++k) {
    char head[8];
    std::snprintf(head, sizeof(head), "B%02d", k);
    // Three characters of label and 125 of filling make exactly one 128-byte block, so piece k of
    // the text is block k of the reply.
    text += std::string(head) + std::string(125, 'x');
  }
  PutReplyFile(ReplyBlocks('+', 0, "Mary", "Long", text) + ReplyBlocks('+', 0, "Next", "After", "short\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 2u);
  // 62 blocks of 128 make 7936 characters; a 63rd would pass 8062.
  EXPECT_EQ(mail[0].text, text.substr(0, 62 * 128));
  EXPECT_LE(mail[0].text.size(), kEmailTextLimit);
  // The eight blocks that did not fit must still be read past; otherwise the next header would be
  // looked for in the middle of this text.
  EXPECT_EQ(mail[1].to, "Next");
  EXPECT_EQ(mail[1].text, "short\r");
}

// QWK conference 4 is host conference 3, one lower. Only that conference's numbers count: its
// highest is 12, so the new conversation gets 13, and number 40 in conference 1 plays no part. No
// message 77 exists, which does not stop the reply. The screen names 12, the highest number before
// the new one.
TEST_F(HostDeliveryTest, ConferenceReplyStartsAConversationAboveTheHighestNumber) {
  AddConversation(3, 5, "First");
  AddConversation(3, 9, "Second");
  AddConversation(3, 12, "Third");
  AddConversation(1, 40, "Elsewhere");
  PutReplyFile(ReplyBlocks(' ', 4, "ALL", "Something new", "Hello all\r", -1, "77"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  EXPECT_NE(kernel.shown.find("Regular Msg - 4\rSearching for Folder 3, msg 77\rNew msg 12\r"), std::string::npos);
  std::vector<Conversation> all = Conversations();
  ASSERT_EQ(all.size(), 5u);
  const Conversation& c = all.back();  // keys in order: m00300013 is last
  // The key is m, the conference in three digits and the number in five.
  EXPECT_EQ(c.key, "m00300013");
  EXPECT_EQ(c.conference, 3);
  EXPECT_EQ(c.number, 13);
  EXPECT_EQ(c.subject, "Something new");
  EXPECT_EQ(c.responses, 0);
  EXPECT_EQ(c.date, kToday);
  EXPECT_EQ(c.time, kNow);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].author, "John Doe");
  EXPECT_EQ(c.entries[0].text, "Hello all\r");
  EXPECT_EQ(c.entries[0].date, kToday);
}

// The subject "Re: hello" fits the start of both stored subjects once case is ignored; the
// response goes to conversation 7, the lower number, and 8 stays as it was.
TEST_F(HostDeliveryTest, ConferenceReplyWithAKnownSubjectBecomesAResponse) {
  AddConversation(3, 7, "re: HELLO world", 1);
  AddConversation(3, 8, "re: hello again");
  PutReplyFile(ReplyBlocks('-', 4, "ALL", "Re: hello", "Me too\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());

  EXPECT_NE(kernel.shown.find("Msg Reply\r"), std::string::npos);
  std::vector<Conversation> all = Conversations();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].key, "m00300007");
  EXPECT_EQ(all[0].responses, 2);
  EXPECT_EQ(all[0].date, kToday);
  EXPECT_EQ(all[0].time, kNow);
  // The opening message is an entry too, so two responses make three entries.
  ASSERT_EQ(all[0].entries.size(), 3u);
  EXPECT_EQ(all[0].entries[1].author, "Old Author 1");
  EXPECT_EQ(all[0].entries[2].author, "John Doe");
  EXPECT_EQ(all[0].entries[2].text, "Me too\r");
  EXPECT_EQ(all[0].entries[2].time, kNow);
  EXPECT_EQ(all[1].responses, 0);
}

// A conversation holds its opening message and at most 99 responses. The new one fits only because
// Old Author 1 goes: the opening stays at entry 0, Old Author 2 moves down to entry 1, and John
// Doe takes entry 99.
TEST_F(HostDeliveryTest, TheNinetyNinthResponsePushesOutTheOldest) {
  AddConversation(0, 3, "Busy", 99);
  PutReplyFile(ReplyBlocks(' ', 1, "ALL", "busy", "one more\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::vector<Conversation> all = Conversations();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].responses, 99);
  ASSERT_EQ(all[0].entries.size(), 100u);
  EXPECT_EQ(all[0].entries[0].author, "Old Author 0");
  EXPECT_EQ(all[0].entries[1].author, "Old Author 2");
  EXPECT_EQ(all[0].entries[1].text, "text 2");
  EXPECT_EQ(all[0].entries[98].author, "Old Author 99");
  EXPECT_EQ(all[0].entries[99].author, "John Doe");
  EXPECT_EQ(all[0].entries[99].text, "one more\r");
}

TEST_F(HostDeliveryTest, ConferencesTheCallerMayNotReadAreRefused) {
  // QWK 3 is host conference 2, the gap the caller may not read.
  PutReplyFile(ReplyBlocks(' ', 3, "ALL", "Sneaky", "should not land\r") +
               ReplyBlocks(' ', 2, "ALL", "Fine", "lands\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  // The message names the QWK number that the caller's reader uses, not host conference 2.
  EXPECT_NE(kernel.shown.find("No access to conference 3. Message not stored.\r"), std::string::npos);
  std::vector<Conversation> all = Conversations();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].conference, 1);
  EXPECT_EQ(all[0].entries[0].text, "lands\r");
}

TEST_F(HostDeliveryTest, AReplyTheHostCannotStoreIsReportedKeptAndResumedAlone) {
  // The second insert of an email fails, so First is stored, Second is refused and Third goes
  // through again.
  FailingRecords failing(&records, OpInsert, kEmail, 2, 1);
  kernel.records = &failing;
  PutReplyFile(ReplyBlocks('+', 0, "First", "one", "1\r") + ReplyBlocks('+', 0, "Second", "two", "2\r") +
               ReplyBlocks('+', 0, "Third", "three", "3\r"));
  // A reply that cannot be stored does not make the delivery fail; the caller learns of it on the
  // screen and the reply is kept.
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Reply 2 (to Second"), std::string::npos) << kernel.shown;
  EXPECT_NE(kernel.shown.find("could not be stored. It stays for the next upload.\r"), std::string::npos);
  // The reply after it is not held back.
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{"00000001.msg"});
  ASSERT_EQ(Emails().size(), 2u);

  // The caller's next upload, with nothing new, delivers the second alone.
  failing.healed = true;
  kernel.shown.clear();
  EXPECT_TRUE(DeliverUpload(*door, false).ok());
  EXPECT_NE(kernel.shown.find("Going on after the 1 replies delivered before\r"), std::string::npos);
  std::vector<Mail> mail = Emails();
  // Three emails and not four or five: the resumed run passes over First and also Third, which was
  // stored after the failure.
  ASSERT_EQ(mail.size(), 3u);
  EXPECT_EQ(mail[0].to, "First");
  EXPECT_EQ(mail[1].to, "Second");
  EXPECT_EQ(mail[2].to, "Third");
  EXPECT_TRUE(KeptFiles().empty());
  // The .pos file has to go together with the kept replies it belongs to.
  EXPECT_FALSE(std::filesystem::exists(KeptFolder() / "00000001.pos"));
}

TEST_F(HostDeliveryTest, AFailedTextWriteLosesNoConferenceReplyInSilence) {
  FailingRecords failing(&records, OpWriteText, kMessageBase, 1);
  kernel.records = &failing;
  PutReplyFile(ReplyBlocks(' ', 1, "ALL", "Hi", "x\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Reply 1 (to ALL"), std::string::npos);
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{"00000001.msg"});
  // The failed write must leave no conversation without its text behind; the reply is kept whole
  // for the next upload.
  EXPECT_TRUE(Conversations().empty());
}

}  // namespace qwk::test
