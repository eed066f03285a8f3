// The same reply packet sent twice: what an earlier upload of the caller
// delivered is not stored again, for the time the board remembers it, while
// every reply that says something new (or goes elsewhere) is delivered.
#include <sqlite3.h>

#include "e2e/process.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

class SamePacketTest : public ReplyFixture {
 protected:
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
    AddConversation(0, 4, "Thread");
  }
  // Everything stored so far: email, conversation entries and echo posts.
  size_t Stored() {
    size_t n = Emails().size() + AreaMessages("fido/chat").size();
    for (const Conversation& c : Conversations()) n += c.entries.size();
    return n;
  }
  void Upload(const std::string& replies) {
    PutReplyFile(replies);
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
  }
};

TEST_F(SamePacketTest, RepliesDeliveredBeforeAreNotStoredAgain) {
  auto three = [](const std::string& tag) {
    return ReplyBlocks('+', 0, "Mary Smith", "Mail " + tag, "Hello Mary\r") +
           ReplyBlocks(' ', 1, "ALL", "Re: Thread", "Me too " + tag + "\r") +
           ReplyBlocks(' ', 5, "ALL", "Echo " + tag, "Hello echo\r");
  };
  // The same replies written anew: other dates in their headers, so the
  // file differs byte for byte.
  auto redated = [](std::string packet) {
    for (size_t at; (at = packet.find("04-02-94")) != std::string::npos;) packet.replace(at, 8, "04-03-94");
    return packet;
  };
  struct Case {
    const char* name;
    std::string first, second;
    size_t storedBySecond;
    int toldDelivered;  // replies of the second packet named as delivered before
  } cases[] = {
      {"written anew", three("a"), redated(three("a")), 0, 3},
      {"with a reply more", three("b"), three("b") + ReplyBlocks('+', 0, "Mary Smith", "Mail b2", "More\r"), 1, 3},
      {"another text", three("c"), ReplyBlocks('+', 0, "Mary Smith", "Mail c", "Hello Mary!\r"), 1, 0},
      {"another addressee", three("d"), ReplyBlocks('+', 0, "Bob", "Mail d", "Hello Mary\r"), 1, 0},
      {"another area", three("e"), ReplyBlocks(' ', 6, "ALL", "Echo e", "Hello echo\r"), 1, 0},
      {"another message answered", ReplyBlocks(' ', 5, "ALL", "Echo f", "Hi\r", -1, "0"),
       ReplyBlocks(' ', 5, "ALL", "Echo f", "Hi\r", -1, "2"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Upload(c.first);
    size_t before = Stored() + AreaMessages("fido/tech").size();
    kernel.shown.clear();
    Upload(c.second);
    EXPECT_EQ(Stored() + AreaMessages("fido/tech").size() - before, c.storedBySecond) << kernel.shown;
    int told = 0;
    for (size_t at = 0; (at = kernel.shown.find(" was delivered on ", at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, c.toldDelivered) << kernel.shown;
    EXPECT_TRUE(KeptFiles().empty());
  }
  // The message names the reply and the day it went in.
  kernel.shown.clear();
  std::string third = three("a");
  for (size_t at; (at = third.find("04-02-94")) != std::string::npos;) third.replace(at, 8, "04-09-94");
  Upload(third);
  EXPECT_NE(kernel.shown.find("Reply 2 was delivered on 1994-04-02 13:18; it is not stored again.\r"),
            std::string::npos)
      << kernel.shown;
}

TEST_F(SamePacketTest, TwoEqualRepliesOfOnePacketAreBothDelivered) {
  std::string reply = ReplyBlocks('+', 0, "Mary Smith", "Twice", "Same words\r");
  Upload(reply + reply);
  EXPECT_EQ(Emails().size(), 2u);
  EXPECT_EQ(kernel.shown.find(" was delivered on "), std::string::npos);
}

TEST_F(SamePacketTest, WhatIsRememberedLastsTheBoardsTime) {
  std::string packet = ReplyBlocks('+', 0, "Mary Smith", "Remembered", "Hello\r");
  auto again = [&](const char* date) {
    std::string p = packet;
    p.replace(p.find("04-02-94"), 8, date);
    Upload(p);
  };
  Upload(packet);
  clock.Advance(29 * 86400);
  again("04-03-94");
  EXPECT_EQ(Emails().size(), 1u);
  // Past 30 days it is forgotten: the same reply is delivered again.
  clock.Advance(2 * 86400);
  again("04-04-94");
  EXPECT_EQ(Emails().size(), 2u);

  // The sysop's setting: remember for 1 day.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "board.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE board_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                         "INSERT INTO board_settings VALUES ('remember-days', '1')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  clock.Advance(3600);
  again("04-05-94");
  EXPECT_EQ(Emails().size(), 2u);
  clock.Advance(86400);
  again("04-06-94");
  EXPECT_EQ(Emails().size(), 3u);
}

}  // namespace qwk::test

namespace qwk::test {

// The sysop sets the time with the board tool; the door reads it from the
// board's store.
TEST(RememberDaysSettingTest, TheBoardToolSetsWhatTheDoorReads) {
  TempDir dir;
  std::string board = dir / "b";
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", board}, &out), 0) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "board", "set", board, "--remember-days", "7"}, &out), 0) << out;
  EXPECT_EQ(RunProgram({Bin("mirlow"), "board", "set", board, "--remember-days", "4000"}, &out), 2) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "board", "show", board}, &out), 0) << out;
  EXPECT_NE(out.find("Replies remembered: 7 days"), std::string::npos) << out;
  PosixDos dos(LinuxPath(board + "/door"));
  std::unique_ptr<RecordService> store = OpenRecordService(board + "/board.db", &dos);
  uint8_t key[kKeyBlockSize] = {};
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, "remember-days");
  char value[32] = {};
  uint16_t length = sizeof(value) - 1;
  HostRequest r{OpReadKey, kBoardSettings, value, &length, key, 0, 0};
  store->Carry(&r);
  EXPECT_EQ(r.result, 1);
  EXPECT_STREQ(value, "7");
}

}  // namespace qwk::test
