// Which conversation a host-conference reply joins: the one its reference
// number names, else the first one whose subject begins with the reply's
// (reply marks and letter case ignored on both sides), else a new one; on
// the real record store, through its keys and subject index.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

class ConversationLookupTest : public ReplyFixture {
 protected:
  // The conversation that holds a response with `text`, by number (0: none).
  uint16_t NumberHolding(const std::string& text) {
    for (const Conversation& c : Conversations()) {
      for (size_t i = 1; i < c.entries.size(); ++i) {
        if (c.entries[i].text == text) return c.number;
      }
      if (!c.entries.empty() && c.entries[0].text == text && c.entries[0].author == "John Doe") return c.number;
    }
    return 0;
  }
};

TEST_F(ConversationLookupTest, RepliesJoinTheConversationTheyAnswer) {
  // Host conference 3 (QWK 4), and one conversation of conference 1 with the
  // same subject as the first.
  AddConversation(3, 7, "Suggestion box");
  AddConversation(3, 8, "Suggestion box");  // the same subject again: 7 wins
  AddConversation(3, 9, "Re: Trading cards");
  AddConversation(3, 12, "Reading list", 2);
  AddConversation(1, 20, "Suggestion box");
  struct Case {
    const char* subject;
    const char* reference;
    uint16_t joins;  // the conversation; 0: a new one
    uint16_t number;  // the new one's number
  } cases[] = {
      {"Re: Suggestion box", "0", 7, 0},
      {"RE:Suggestion box", "", 7, 0},
      {"Re^2: suggestion BOX", "0", 7, 0},
      {"re: Re: Suggestion box", "0", 7, 0},
      {"Suggestion", "0", 7, 0},
      {"Trading cards", "0", 9, 0},
      {"Re: Trading", "0", 9, 0},
      {"Re: Reading list", "0", 12, 0},
      // The reference names the conversation, whatever the subject says.
      {"Something else", "8", 8, 0},
      {"Re: Suggestion box", "12", 12, 0},
      // A reference that names no conversation of this conference: the
      // subject decides.
      {"Re: Suggestion box", "20", 7, 0},
      {"Re: Suggestion box", "99", 7, 0},
      // No conversation: new ones above the conference's highest number.
      {"Re: Something new", "0", 0, 13},
      {"Rex: Suggestion box", "0", 0, 14},
      {"Nothing like it", "77", 0, 15},
  };
  std::string replies;
  int row = 0;
  for (const Case& c : cases) {
    replies += ReplyBlocks(' ', 4, "ALL", c.subject, "row " + std::to_string(++row) + "\r", -1, c.reference);
  }
  PutReplyFile(replies);
  records.ops.clear();
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  // Every lookup is one request on a key or the subject index: nothing
  // walks the message base.
  EXPECT_EQ(std::count(records.ops.begin(), records.ops.end(), OpReadNext), 0);

  std::vector<Conversation> all = Conversations();
  row = 0;
  for (const Case& c : cases) {
    std::string text = "row " + std::to_string(++row) + "\r";
    SCOPED_TRACE("row " + std::to_string(row) + ": " + c.subject);
    uint16_t number = NumberHolding(text);
    if (c.joins != 0) {
      EXPECT_EQ(number, c.joins);
      continue;
    }
    EXPECT_EQ(number, c.number);
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Conversation& v) { return v.conference == 3 && v.number == c.number; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->subject, c.subject);
    EXPECT_EQ(it->responses, 0);
  }
  // Conference 1's conversation got nothing.
  for (const Conversation& c : all) {
    if (c.conference == 1) {
      EXPECT_EQ(c.responses, 0);
    }
  }
}

TEST_F(ConversationLookupTest, AnEmptySubjectJoinsTheFirstConversationAndAnEmptyConferenceStartsAtOne) {
  AddConversation(3, 5, "Zebra");
  AddConversation(3, 2, "Apple");
  AddConversation(4, 1, "Next conference");
  PutReplyFile(ReplyBlocks(' ', 4, "ALL", "", "empty subject\r") +
               ReplyBlocks(' ', 2, "ALL", "First in conference 1", "first\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(NumberHolding("empty subject\r"), 2);
  std::vector<Conversation> all = Conversations();
  auto it = std::find_if(all.begin(), all.end(), [](const Conversation& c) { return c.conference == 1; });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->number, 1);
  EXPECT_EQ(it->subject, "First in conference 1");
}

TEST_F(ConversationLookupTest, ABaseMadeBeforeTheSubjectIndexGetsItWhenOpened) {
  AddConversation(3, 7, "Re: Old thread");
  // The board as an older store left it: no subject index. The door's
  // store opens it afresh, as at the next log-on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "board.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE message_subjects", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  TestRecords reopened(dir / "board.db", &dos);
  kernel.records = &reopened;

  PutReplyFile(ReplyBlocks(' ', 4, "ALL", "old thread", "still found\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(NumberHolding("still found\r"), 7);
  kernel.records = &records;
}

}  // namespace qwk::test
