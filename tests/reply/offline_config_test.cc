// The caller's area choices made offline: todoor.ext lines and control
// messages, each form, forms not understood, a conference the caller may
// not read, one the sysop excluded and an area an access list keeps the
// caller out of; and the long addressee and subject of a reply.
#include <algorithm>

#include "areas/subscriptions.h"
#include "platform/caller_record.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"

namespace qwk::test {

namespace {

struct Outcome {
  bool chat = true;        // CHAT taken
  uint16_t chatRead = 11;  // CHAT's last-read number
  bool tech = false;       // TECH taken
  uint16_t techRead = 0;
  // Bit n stands for host conference n, whose QWK number is one higher: leaving QWK 2 sets bit 1,
  // which is 0x2.
  uint64_t left = 0;       // host conferences left
};

}  // namespace

class OfflineConfigTest : public ReplyFixture {
 protected:
  // The access mask 0x0B from the base fixture lets the caller read conference 3, and 0x08 is its
  // bit in the exclude mask. Joining Trading thus fails for the exclusion alone, and joining
  // conference 2 for the missing access bit.
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
    // Trading (3, QWK 4) is excluded by the sysop; NETMAIL (QWK 7) names
    // another caller in its access list; CHAT holds messages 2 .. 11.
    CallerRecord(kernel.UserRecord(0)).SetExcludeMask(0x08);
    WriteFile(dir / "fido/netmail/mirlow.acc", "Someone Else\r\n");
    // Ten messages ending at 11, so that "the last n" has something to count back from: the last 3
    // means 11 - 3 = 8.
    for (int n = 2; n <= 11; ++n) {
      StoredMessage m;
      std::strcpy(m.from, "Ann");
      std::strcpy(m.to, "All");
      std::strcpy(m.subject, "Hi");
      m.text = "text\r";
      WriteFile(dir / ("fido/chat/" + std::to_string(n) + ".msg"), EncodeStoredMessage(m));
    }
  }

  // CHAT taken, read up to 11; TECH not taken; no host conference left.
  void Reset() {
    // A new record replaces the saved one, so a TECH subscription from the case before does not
    // carry over.
    UserAreaRecord record;
    record.SetAreaName(0, "CHAT");
    record.SetSubscribed(0, true);
    record.SetLastRead(0, 11);
    ASSERT_TRUE(SaveUserAreas(door->host, "fido\\", &record));
    CallerRecord(kernel.UserRecord(0)).SetLeftMask(0);
    // The checks search or compare these as a whole, and old lines would satisfy or break the next
    // case.
    kernel.shown.clear();
    kernel.logged.clear();
  }

  // `line` is among the log lines written ("": none was written).
  void ExpectLogged(const char* line) {
    // An empty expectation is strict: no log line at all. Otherwise one matching line is enough,
    // whatever else was logged. The text after << is evaluated only on failure, so logged[0]
    // exists whenever it is read.
    if (line[0] == '\0') {
      EXPECT_TRUE(kernel.logged.empty()) << kernel.logged[0];
    } else {
      EXPECT_NE(std::find(kernel.logged.begin(), kernel.logged.end(), line), kernel.logged.end()) << line;
    }
  }

  Outcome Now() {
    Outcome o;
    UserAreaRecord record;
    EXPECT_TRUE(LoadUserAreas(door->host, "fido\\", &record).ok());
    int chat = FindAreaSlot(record, "CHAT", nullptr), tech = FindAreaSlot(record, "TECH", nullptr);
    o.chat = chat >= 0 && record.Subscribed(chat);
    o.chatRead = chat >= 0 ? record.LastRead(chat) : 0;
    o.tech = tech >= 0 && record.Subscribed(tech);
    o.techRead = tech >= 0 ? record.LastRead(tech) : 0;
    o.left = CallerRecord(kernel.UserRecord(0)).leftMask();
    return o;
  }

  // Nothing was posted anywhere.
  void ExpectNothingPosted(const char* name) {
    EXPECT_EQ(AreaMessages("fido/chat").size(), 10u) << name;
    EXPECT_TRUE(AreaMessages("fido/tech").empty()) << name;
    EXPECT_TRUE(AreaMessages("fido/netmail").empty()) << name;
    EXPECT_TRUE(Emails().empty()) << name;
    EXPECT_TRUE(Conversations().empty()) << name;
  }
};

TEST_F(OfflineConfigTest, ToDoorLines) {
  // RESET with a count n moves the last-read number to 11 - n and stops at 0: 3 gives 8, 300 gives
  // 0. A refused or unknown line leaves the state at {}. Blank lines, a bare LF and a last line
  // with no line end are accepted.
  struct Case {
    const char* lines;
    const char* shown;  // a line the caller sees ("" for none beyond the heading)
    const char* logged;  // a line the board's log gets ("" for none)
    Outcome after;
  } cases[] = {
      {"AREA 6 a\r\n", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {"AREA 6 g\r\nAREA 6 p\r\n", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {"AREA 5 D\r\n", "Left CHAT\r", "left CHAT offline", {false, 11, false, 0, 0}},
      // Already taken: a set operation.
      {"AREA 5 a\r\n", "", "", {}},
      {"area 6 aE\n", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {"RESET 5\r\n", "CHAT: from the first message next time.\r", "reset CHAT offline", {true, 0, false, 0, 0}},
      {"RESET 5 3\r\n", "CHAT: the last 3 messages come next time.\r", "reset CHAT offline, the last 3 next", {true, 8, false, 0, 0}},
      {"RESET 5 300\r\n", "CHAT: the last 300 messages come next time.\r", "reset CHAT offline, the last 300 next", {true, 0, false, 0, 0}},
      {"AREA 2 D\r\n", "Left Tech Talk\r", "left host conference 1 (Tech Talk) offline", {true, 11, false, 0, 0x2}},
      {"AREA 2 D\r\nAREA 2 a\r\n", "Joined Tech Talk\r", "joined host conference 1 (Tech Talk) offline", {}},
      {"AREA 4 a\r\n", "Trading is closed to you by the Sysop; not joined.\r", "offline join of host conference 3 (Trading) refused: excluded by the sysop", {}},
      {"AREA 3 a\r\n", "No access to conference 3; cannot join it.\r", "offline join of host conference 2 refused: not readable", {}},
      {"AREA 7 a\r\n", "Denied access to NETMAIL. Contact Sysop.\r", "offline join of NETMAIL refused: its access list does not name the caller", {}},
      {"AREA 99 a\r\n", "No conference 99.\r", "", {}},
      {"AREA 0 D\r\n", "Private email is always in your packet.\r", "", {}},
      {"RESET 2\r\n", "Tech Talk: host conferences share one pointer; it is not moved.\r", "offline reset of host conference 1 (Tech Talk) not done: one pointer for all", {}},
      {"FOO 5\r\n", "Not understood in todoor.ext: FOO 5\r", "todoor.ext line not understood: FOO 5", {}},
      {"AREA 5 x\r\n", "Not understood in todoor.ext: AREA 5 x\r", "todoor.ext line not understood: AREA 5 x", {}},
      {"AREA five a\r\n", "Not understood in todoor.ext: AREA five a\r", "todoor.ext line not understood: AREA five a", {}},
      {"RESET 5 -3\r\n", "Not understood in todoor.ext: RESET 5 -3\r", "todoor.ext line not understood: RESET 5 -3", {}},
      {"AREA 6 a\r\n\r\nAREA 5 D", "Left CHAT\r", "left CHAT offline", {false, 11, true, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Reset();
    WriteFile(dir / "mail/todoor.ext", c.lines);
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
    EXPECT_NE(kernel.shown.find("Your area choices:\r"), std::string::npos);
    if (c.shown[0] != '\0') {
      EXPECT_NE(kernel.shown.find(c.shown), std::string::npos) << kernel.shown;
    } else {
      // Joining an area already taken prints nothing, so the heading must be all there is.
      EXPECT_EQ(kernel.shown, "Your area choices:\r");
    }
    ExpectLogged(c.logged);
    // A packet of area choices alone is no damaged packet.
    EXPECT_EQ(kernel.shown.find("ZIP corrupt"), std::string::npos);
    // Used up on delivery, even when its lines were refused; otherwise the same choices would be
    // there again next time.
    EXPECT_FALSE(std::filesystem::exists(dir / "mail/todoor.ext"));
    Outcome o = Now();
    EXPECT_EQ(o.chat, c.after.chat);
    EXPECT_EQ(o.chatRead, c.after.chatRead);
    EXPECT_EQ(o.tech, c.after.tech);
    EXPECT_EQ(o.techRead, c.after.techRead);
    EXPECT_EQ(o.left, c.after.left);
    ExpectNothingPosted(c.lines);
  }
}

TEST_F(OfflineConfigTest, ControlMessages) {
  WriteFile(dir / "door.id", "DOOR = Mirlow QWK\r\nCONTROLNAME = MIRLOWCTL\r\nCONTROLTYPE = ADD\r\n");
  struct Case {
    // The area a command acts on, as a QWK number. The CONFIG cases use 0, since their text lines
    // name the areas themselves.
    uint16_t conference;
    const char* to;
    const char* subject;
    // Holds the lines of a CONFIG message, and a bad line does not stop the rest. A line of ---
    // ends them: the ADD 5 after it is not carried out, so CHAT stays dropped. DROP Tech Talk is
    // split at the blanks, which leaves DROP with Talk as an extra argument; nothing is done and
    // TECH keeps the subscription from ADD 6.
    const char* text;
    const char* shown;
    const char* logged;  // a line the board's log gets
    Outcome after;
  } cases[] = {
      {6, "QMAIL", "ADD", "", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {6, "qmail", "add", "", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {6, "MIRLOWCTL", "ADD", "", "Joined TECH\r", "joined TECH offline", {true, 11, true, 0, 0}},
      {5, "QMAIL", "DROP", "", "Left CHAT\r", "left CHAT offline", {false, 11, false, 0, 0}},
      {5, "QMAIL", "ADD -3", "", "CHAT: the last 3 messages come next time.\r", "joined CHAT offline, the last 3 next", {true, 8, false, 0, 0}},
      {5, "QMAIL", "ADD 4", "", "CHAT: the last 4 messages come next time.\r", "joined CHAT offline, the last 4 next", {true, 7, false, 0, 0}},
      {5, "QMAIL", "RESET", "", "CHAT: from the first message next time.\r", "reset CHAT offline", {true, 0, false, 0, 0}},
      {5, "QMAIL", "RESET -2", "", "CHAT: the last 2 messages come next time.\r", "reset CHAT offline, the last 2 next", {true, 9, false, 0, 0}},
      {5, "QMAIL", "RESET 2", "", "CHAT: the last 2 messages come next time.\r", "reset CHAT offline, the last 2 next", {true, 9, false, 0, 0}},
      {2, "QMAIL", "DROP", "", "Left Tech Talk\r", "left host conference 1 (Tech Talk) offline", {true, 11, false, 0, 0x2}},
      {4, "QMAIL", "ADD", "", "Trading is closed to you by the Sysop; not joined.\r", "offline join of host conference 3 (Trading) refused: excluded by the sysop", {}},
      {3, "QMAIL", "ADD", "", "No access to conference 3; cannot join it.\r", "offline join of host conference 2 refused: not readable", {}},
      {7, "QMAIL", "ADD", "", "Denied access to NETMAIL. Contact Sysop.\r", "offline join of NETMAIL refused: its access list does not name the caller", {}},
      {5, "QMAIL", "FROB", "", "Control command not understood, nothing done: FROB\r", "control command not understood: FROB", {}},
      {5, "QMAIL", "ADD x", "", "Control command not understood, nothing done: ADD x\r", "control command not understood: ADD x", {}},
      {5, "QMAIL", "DROP 5", "", "Control command not understood, nothing done: DROP 5\r", "control command not understood: DROP 5", {}},
      {0, "QMAIL", "CONFIG", "DROP CHAT\rADD tech -2\rRESET 2\r---\rADD 5\r", "Left CHAT\r", "offline reset of host conference 1 (Tech Talk) not done: one pointer for all",
       {false, 11, true, 0, 0}},
      {0, "QMAIL", "CONFIG", "ADD 6\rDROP Tech Talk\r", "Control command not understood, nothing done: DROP Talk\r", "control command not understood: DROP Talk",
       {true, 11, true, 0, 0}},
      {0, "QMAIL", "CONFIG", "DROP 2\rJOIN CHAT\rADD NOSUCH\r",
       "Control command not understood, nothing done: JOIN\r", "CONFIG line not understood: ADD NOSUCH", {true, 11, false, 0, 0x2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " " + c.subject + " in " + std::to_string(c.conference));
    Reset();
    PutReplyFile(ReplyBlocks(' ', c.conference, c.to, c.subject, c.text));
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
    EXPECT_NE(kernel.shown.find(c.shown), std::string::npos) << kernel.shown;
    ExpectLogged(c.logged);
    Outcome o = Now();
    EXPECT_EQ(o.chat, c.after.chat);
    EXPECT_EQ(o.chatRead, c.after.chatRead);
    EXPECT_EQ(o.tech, c.after.tech);
    EXPECT_EQ(o.techRead, c.after.techRead);
    EXPECT_EQ(o.left, c.after.left);
    // The message is consumed as a command; it must not also appear as mail or in the area it was
    // sent to.
    ExpectNothingPosted(c.subject);
  }
}

// The whole addressee and subject come from the lines at the top of the
// text, which stay out of what is stored unless the destination cuts the
// field (an echo addressee of 35 characters, an email subject of 53); a
// From line names no sender.
TEST_F(OfflineConfigTest, LongAddresseeAndSubjectOfAReply) {
  const std::string to = "Somebody With A Name Of Forty Characters";
  const std::string subject = "A subject sixty characters long, more than a header holds!!";
  ASSERT_EQ(to.size(), 40u);
  ASSERT_EQ(subject.size(), 59u);
  const std::string lines = "From: Not The Caller At All, Somebody Else\rTo: " + to + "\rSubject: " + subject + "!\r\r";
  // The header fields get 25 characters, so the full values can only come from the text.
  PutReplyFile(ReplyBlocks(' ', 5, to.substr(0, 25), subject.substr(0, 25), lines + "Body\r") +
               ReplyBlocks('*', 0, "SAM SYSOP", subject.substr(0, 25), "Subject: " + subject + "!\r\rMail\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  std::map<int, std::string> chat = AreaMessages("fido/chat");
  ASSERT_EQ(chat.size(), 11u);
  StoredMessage m = StoredHeader(chat[12]);
  EXPECT_EQ(std::string(m.to), to.substr(0, 35));
  EXPECT_STREQ(m.subject, (subject + "!").c_str());
  EXPECT_STREQ(m.from, "John Doe");
  // Of the three lines only To was cut, so only it remains: 4 for "To: ", 40 for the name, two CRs
  // and 5 for the body. The subject fitted in full, and the From line is dropped.
  EXPECT_EQ(WithoutKludges(StoredText(chat[12])).substr(0, 4 + 40 + 2 + 5), "To: " + to + "\r\rBody\r");
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].to, "SAM SYSOP");
  EXPECT_EQ(mail[0].subject, (subject + "!").substr(0, 53));
  // The 60 characters do not fit in 53, so the Subject line is kept whole in the text.
  EXPECT_EQ(mail[0].text, "Subject: " + subject + "!\r\rMail\r");
}

}  // namespace qwk::test
