// The reply file as the intake meets it: the BBS ID block, odd endings, odd
// block counts, unknown statuses and numbers, and a file processed again.
#include "reply/reply_intake.h"

#include <set>

#include "reply/delivery_progress.h"

#include "reply/reply_fixture.h"

namespace qwk::test {

class ReplyIntakeTest : public ReplyFixture {
 protected:
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
  }
  // What an earlier delivery of the present reply file left behind.
  void RememberProgress(uint32_t offset, uint32_t replies) {
    FILE* f = dos.Open("mail\\MYBBS.MSG", "rb");
    ASSERT_NE(f, nullptr);
    {
      DeliveryProgress progress(dos, f);
      progress.Record(offset, replies);
    }
    std::fclose(f);
  }
};

TEST_F(ReplyIntakeTest, BbsIdIsComparedWithoutCaseAfterItsBlanks) {
  struct Case {
    std::string block;
    bool matches;
  } cases[] = {
      {"mybbs" + std::string(123, ' '), true},
      {"MyBbS", true},
      {"MYBBS2" + std::string(122, ' '), false},
      {"MYBB", false},
      {std::string(128, ' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    std::string b = c.block;
    b.resize(129, '\0');
    EXPECT_EQ(BbsIdMatches(b.data(), "MYBBS"), c.matches);
  }
}

TEST_F(ReplyIntakeTest, AWrongBbsIdEndsTheDoorAndDeliversNothing) {
  PutReplyFile(ReplyBlocks('+', 0, "Mary", "Hi", "text\r"), "MYBBS2");
  EXPECT_EXIT(DeliverReplyFile(*door), ::testing::ExitedWithCode(0), "BBS ID is incorrect: 'MYBBS2'\r");
  EXPECT_TRUE(Emails().empty());
  // Nothing of it can ever be delivered here: it does not stay to block the
  // next upload, and is kept aside, whole, for the sysop.
  EXPECT_FALSE(std::filesystem::exists(dir / "mail/MYBBS.MSG"));
  ASSERT_TRUE(std::filesystem::exists(dir / "mail/mybbs.msg.bad"));
  EXPECT_EQ(std::filesystem::file_size(dir / "mail/mybbs.msg.bad"), 128u * 3);
  EXPECT_TRUE(door->dos().Find("mail\\*.msg").empty());
}

TEST_F(ReplyIntakeTest, OddFilesEndCleanly) {
  struct Case {
    const char* name;
    std::string replies;  // after block 1
    size_t emails;
    const char* lastText;  // of the last email delivered
  } cases[] = {
      {"block 1 alone", "", 0, nullptr},
      {"100 stray bytes after the last reply", ReplyBlocks('+', 0, "A", "s", "one\r") + std::string(100, 'Z'), 1,
       "one\r"},
      {"block count 0", ReplyBlocks('+', 0, "A", "s", "", 0) + ReplyBlocks('+', 0, "B", "s", "two\r"), 2, "two\r"},
      {"block count 1 with no text", ReplyBlocks('+', 0, "A", "s", "", 1), 1, ""},
      {"block count 60000, file ends early", ReplyBlocks('+', 0, "A", "s", "cut short\r", 60000), 1,
       "cut short\r"},
      {"truncated last reply", ReplyBlocks('+', 0, "A", "s", "x\r") + ReplyBlocks('+', 0, "B", "s", std::string(300, 'y'), 5),
       2, nullptr},
      {"unknown status then email", ReplyBlocks('%', 3, "A", "s", "skip me\r") + ReplyBlocks('+', 0, "B", "s", "kept\r"), 1,
       "kept\r"},
      {"number beyond every range", ReplyBlocks(' ', 900, "A", "s", "skip\r") + ReplyBlocks('+', 0, "B", "s", "kept\r"), 1,
       "kept\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel.shown.clear();
    std::multiset<std::string> before;
    for (const Mail& m : Emails()) before.insert(m.text);
    PutReplyFile(c.replies);
    DeliverReplyFile(*door);
    std::multiset<std::string> added;
    for (const Mail& m : Emails()) added.insert(m.text);
    for (const std::string& t : before) added.erase(added.find(t));
    EXPECT_EQ(added.size(), c.emails);
    if (c.lastText) {
      EXPECT_EQ(added.count(c.lastText), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mail/MYBBS.MSG"));
    EXPECT_FALSE(std::filesystem::exists(dir / "mail/replies.pos"));
    EXPECT_EQ(kernel.shown.find("Reply of unknown status 'M'"), std::string::npos);  // block 1 is no reply
  }
}

TEST_F(ReplyIntakeTest, UnknownStatusesAndNumbersAreNamed) {
  PutReplyFile(ReplyBlocks('%', 3, "A", "s", "skip me\r") + ReplyBlocks(' ', 900, "A", "s", "skip\r") +
               ReplyBlocks('\x1b', 1, "A", "s", "skip\r"));
  DeliverReplyFile(*door);
  EXPECT_EQ(kernel.shown,
            "Updating 'mail\\MYBBS.MSG'\r"
            "Reply of unknown status '%' to conference 3 not delivered\r"
            "Received 900 area (no such area). QWK not set up right\r"
            "Reply of unknown status '?' to conference 1 not delivered\r");
  EXPECT_TRUE(Emails().empty());
  EXPECT_TRUE(Conversations().empty());
}

TEST_F(ReplyIntakeTest, NoReplyFileOrAnUnreadableOne) {
  DeliverReplyFile(*door);
  EXPECT_EQ(kernel.shown, "ZIP corrupt. No 'mail\\*.msg' file\r");
  // A directory of that name is no reply file either.
  std::filesystem::create_directories(dir / "mail/odd.msg");
  kernel.shown.clear();
  DeliverReplyFile(*door);
  EXPECT_EQ(kernel.shown, "ZIP corrupt. No 'mail\\*.msg' file\r");
}

TEST_F(ReplyIntakeTest, AReplyFileProcessedAgainDeliversNothingTwice) {
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks(' ', 5, "ALL", "two", "2\r") +
                        ReplyBlocks('+', 0, "C", "three", "3\r");
  // A hang-up after the second reply: the progress says so, the file stays.
  PutReplyFile(replies);
  RememberProgress(128 + 2 * 256, 2);
  DeliverReplyFile(*door);
  EXPECT_NE(kernel.shown.find("Going on after the 2 replies delivered before\r"), std::string::npos);
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].to, "C");
  EXPECT_TRUE(AreaMessages("fido/chat").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "mail/replies.pos"));

  // A different reply file under the same name starts from its beginning.
  PutReplyFile(replies);
  RememberProgress(128 + 2 * 256, 2);
  PutReplyFile(replies + ReplyBlocks('+', 0, "D", "four", "4\r"));
  kernel.shown.clear();
  DeliverReplyFile(*door);
  EXPECT_EQ(kernel.shown.find("Going on"), std::string::npos);
  EXPECT_EQ(Emails().size(), 1u + 3u);
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
}

TEST_F(ReplyIntakeTest, TheProgressKeepsTheIntentAndReadsAnOlderRecordWithoutOne) {
  PutReplyFile(ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks('+', 0, "B", "two", "2\r"));
  FILE* f = dos.Open("mail\\MYBBS.MSG", "rb");
  ASSERT_NE(f, nullptr);
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::AreaPost;
  intent.firstNumber = 70000;
  intent.fileId = 0x0123456789ABCDEFull;
  intent.identity = 0xDEADBEEF;
  {
    DeliveryProgress progress(dos, f);
    ASSERT_TRUE(progress.RecordIntent(128 + 256, 1, intent));
  }
  std::string record = ReadFile(dir / "mail/replies.pos");
  ASSERT_EQ(record.size(), kProgressSize);

  struct Case {
    const char* name;
    std::string bytes;
    DeliveryIntent::Kind kind;
  } cases[] = {
      {"as written", record, DeliveryIntent::Kind::AreaPost},
      {"16 bytes, from before intents were kept", record.substr(0, 16), DeliveryIntent::Kind::None},
      {"an intent of no known kind", record.substr(0, 16) + std::string(1, '\x09') + record.substr(17),
       DeliveryIntent::Kind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "mail/replies.pos", c.bytes);
    DeliveryProgress progress(dos, f);
    EXPECT_EQ(progress.resumeOffset(), 128u + 256u);
    EXPECT_EQ(progress.repliesBefore(), 1u);
    EXPECT_EQ(progress.intent().kind, c.kind);
    if (c.kind == DeliveryIntent::Kind::AreaPost) {
      EXPECT_EQ(progress.intent().firstNumber, intent.firstNumber);
      EXPECT_EQ(progress.intent().fileId, intent.fileId);
      EXPECT_EQ(progress.intent().identity, intent.identity);
    }
  }
  std::fclose(f);
}

}  // namespace qwk::test
