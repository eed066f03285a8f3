// Email a caller writes to someone by name reaches a caller of the board or
// the sysop; a letter to a name no caller has comes back to its sender.
#include <sqlite3.h>

#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

class EmailAddresseeTest : public ReplyFixture {
 protected:
  // The board's callers, as the board tool keeps them.
  void Callers(std::initializer_list<const char*> names) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "board.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE callers (name TEXT PRIMARY KEY COLLATE NOCASE)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    for (const char* n : names) {
      std::string sql = std::string("INSERT INTO callers VALUES ('") + n + "')";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
  }
};

TEST_F(EmailAddresseeTest, LettersReachCallersAndTheSysopOrComeBack) {
  Callers({"Mary Smith", "John Doe"});
  struct Case {
    char status;
    const char* to;
    const char* storedTo;  // the addressee of the stored email
    bool returned;         // it came back to the sender
  } cases[] = {
      {'+', "Mary Smith", "Mary Smith", false},
      {'*', "MARY SMITH", "Mary Smith", false},
      {'+', "Sysop", "Sysop", false},
      {'+', "sam sysop", "sam sysop", false},
      {'+', "Nobody Here", "John Doe", true},
      {'+', "ALL", "John Doe", true},
      // A comment goes to the sysop whatever its To says.
      {'~', "Somebody Else", "Sam Sysop", false},
  };
  std::string replies;
  int row = 0;
  for (const Case& c : cases) {
    std::string n = std::to_string(++row);
    replies += ReplyBlocks(c.status, c.status == '~' ? 1 : 0, c.to, "Row " + n, "text " + n + "\r");
  }
  PutReplyFile(replies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), std::size(cases));
  row = 0;
  for (const Case& c : cases) {
    std::string subject = "Row " + std::to_string(++row);
    SCOPED_TRACE(subject + ": " + c.to);
    auto it = std::find_if(mail.begin(), mail.end(), [&](const Mail& m) { return m.subject == subject; });
    ASSERT_NE(it, mail.end());
    EXPECT_EQ(it->to, c.storedTo);
    EXPECT_EQ(it->from, "John Doe");
    std::string text = "text " + std::to_string(row) + "\r";
    std::string told = std::string("No caller named ") + c.to + "; your letter comes back to you.\r";
    if (c.returned) {
      EXPECT_EQ(it->text, std::string("Your letter to ") + c.to +
                              " was not delivered: no caller of this board has that name.\r\r" + text);
      EXPECT_NE(kernel.shown.find(told), std::string::npos) << kernel.shown;
    } else {
      EXPECT_EQ(it->text, text);
      EXPECT_EQ(kernel.shown.find(told), std::string::npos);
    }
  }
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace qwk::test
