// The door's caller input and output, and attach, on the scripted kernel.
#include "door_fixture.h"

namespace qwk::test {

// Checks how the door attaches to the host and exchanges text with its caller through the kernel's
// queues. Input is scripted ahead: typed lines, silences, other messages and hang-ups are queued,
// and the reads then meet them in that order, with time taken from the fixture's clock. The tests
// of reading and printing call Attach first, while the two attach tests call HostAttach
// themselves.
class TerminalIoTest : public DoorFixture {
 protected:
  Host& host() { return door->host; }
};

TEST_F(TerminalIoTest, AttachTakesTheSessionFromTheStartupMessage) {
  ScriptedKernel k3(&clock, 4, 3);
  auto d = NewDoor(Platform{&k3, &dos, &serial});
  ASSERT_TRUE(HostAttach(d->host).ok());
  EXPECT_EQ(d->host.session.lineNumber, 3);
  const HostSession& s = d->host.session;
  EXPECT_EQ(s.lineCount, 4);
  EXPECT_EQ(s.caller, s.userRecords + 1860);
  EXPECT_EQ(d->host.Caller(), k3.UserRecord(3));
  EXPECT_EQ(d->host.NodeEntry(3), k3.NodeEntry(0) + 300);
  EXPECT_EQ(k3.QueueLength(kStartupQueue), 0u);
  EXPECT_EQ(DecodeFixed16(s.startup), kMsgStartup);
}

TEST_F(TerminalIoTest, AttachEndsTheDoor) {
  // The kernel is absent.
  kernel.resident = false;
  EXPECT_TRUE(HostAttach(door->host).IsEnded());
  kernel.resident = true;
  // A hang-up arrives before any start-up message.
  kernel.QueueReceive(kStartupQueue, door->host.message, 22);
  kernel.QueueSend(kStartupQueue, "\x08\x00", 2);
  EXPECT_TRUE(HostAttach(door->host).IsEnded());
  // No start-up message within 20 seconds.
  int64_t before = clock.Now();
  EXPECT_TRUE(HostAttach(door->host).IsEnded());
  EXPECT_GE(clock.Now() - before, 20);
  EXPECT_LE(clock.Now() - before, 21);
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(TerminalIoTest, ReadLineCutsToTheMaximumLength) {
  Attach();
  struct Case {
    std::string typed;
    int16_t max;
    std::string want;
  } cases[] = {{"abcdefghij", 10, "abcdefghij"}, {"abcdefghijk", 10, "abcdefghij"}, {"", 10, ""}};
  for (const Case& c : cases) {
    kernel.Type(c.typed);
    // The maximum does not count the ending zero, so ten characters need eleven bytes. The cut-off
    // rest of a line is dropped: were the "k" kept, the timed read below would get it first.
    char buffer[11];
    int16_t n = -1;
    EXPECT_TRUE(ReadLine(host(), buffer, c.max, &n).ok());
    EXPECT_EQ(n, static_cast<int16_t>(c.want.size())) << c.typed;
    EXPECT_EQ(std::string(buffer), c.want);
    kernel.Type(c.typed);
    n = -1;
    EXPECT_TRUE(ReadLineTimed(host(), buffer, c.max, 5, &n).ok());
    EXPECT_EQ(std::string(buffer), c.want);
    EXPECT_EQ(n, static_cast<int16_t>(c.want.size()));
  }
}

TEST_F(TerminalIoTest, ReadLineTimedWithZeroSecondsDoesNotLookAtTheQueue) {
  Attach();
  kernel.Type("waiting");
  char buffer[11];
  EXPECT_TRUE(ReadLineTimed(host(), buffer, 10, 0).IsTimedOut());
  int16_t n = -1;
  EXPECT_TRUE(ReadLine(host(), buffer, 10, &n).ok());
  EXPECT_EQ(n, 7);  // still queued
}

TEST_F(TerminalIoTest, OtherMessagesAreDroppedAndTheDeadlineStands) {
  Attach();
  // The other message arrives after 3 seconds and the typed line after 13. With a limit of 8 the
  // read must end at 8 or 9 seconds; had the message restarted the wait, it would end at about 11.
  // The late line then goes to the next read.
  kernel.Silence(3);
  kernel.SendMessage(13);
  kernel.Silence(10);
  kernel.Type("late");
  char buffer[11];
  int64_t before = clock.Now();
  EXPECT_TRUE(ReadLineTimed(host(), buffer, 10, 8).IsTimedOut());
  EXPECT_GE(clock.Now() - before, 8);
  EXPECT_LE(clock.Now() - before, 9);
  int16_t n = -1;
  EXPECT_TRUE(ReadLineTimed(host(), buffer, 10, 30, &n).ok());
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(buffer, "late");
}

TEST_F(TerminalIoTest, HangUpWhileReadingEndsTheDoor) {
  Attach();
  kernel.HangUp();
  char buffer[11];
  EXPECT_TRUE(ReadLine(host(), buffer, 10).IsEnded());
  kernel.HangUp();
  EXPECT_TRUE(ReadLineTimed(host(), buffer, 10, 100).IsEnded());
}

TEST_F(TerminalIoTest, LongFormattedTextIsSentWholeInSeveralMessages) {
  Attach();
  std::string big(2500, 'x');
  big += "END";
  int16_t n = PrintFormatted(host(), "%s\r", big.c_str());
  // 2500 letters, the three of END and the CR make 2504. The END mark makes a lost tail visible.
  EXPECT_EQ(n, 2504);
  EXPECT_EQ(kernel.shown, big + "\r");
}

TEST_F(TerminalIoTest, NoticesCarryTypeAndLine) {
  Attach();
  SendNotice(host(), 23);
  PrintText(host(), "hello\r");
  EXPECT_EQ(kernel.notices, std::vector<uint16_t>{23});
  EXPECT_EQ(kernel.shown, "hello\r");
}

TEST_F(TerminalIoTest, AFailureIsShownThenLoggedEachOnlyWhenItHasText) {
  Attach();
  ReportFailure(host(), Status::OK());
  // The first text goes to the log and the second to the caller; the cases below leave out one or
  // the other.
  ReportFailure(host(), Status::IOError("cannot write x", "Could not store x\r"));
  ReportFailure(host(), Status::Corruption("x damaged"));  // for the log only
  ReportFailure(host(), Status::NotFound("", "Not there\r"));  // for the caller only
  EXPECT_EQ(kernel.shown, "Could not store x\rNot there\r");
  EXPECT_EQ(kernel.logged, (std::vector<std::string>{"cannot write x", "x damaged"}));
}

}  // namespace qwk::test
