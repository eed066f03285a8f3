// The main menu and quit, on the scripted kernel.
#include "door/menu.h"

#include "door_fixture.h"
#include "platform/caller_record.h"

namespace qwk::test {

class MenuTest : public DoorFixture {
 protected:
  static constexpr const char* kMenu =
      "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r: ";

  MenuTest() { Attach(); }
  // What the kernel saw, in order, when the menu returned.
  std::string Seen() {
    std::string n, p;
    for (uint16_t t : kernel.notices) n += std::to_string(t) + ",";
    for (uint16_t c : kernel.pauses) p += std::to_string(c) + ",";
    std::string s;
    for (const auto& c : serial.calls) s += StringPrintf("%02X:%u:%u,", c.function, c.a, c.b);
    return StringPrintf("notices %s pauses %s serial %s menus %zu|", n.c_str(), p.c_str(), s.c_str(),
                        Count(kernel.shown, kMenu));
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// Every way out of the menu is the Ended result that RunDoor ends the door
// with.
TEST_F(MenuTest, QuitSendsTheResetSequenceAndResetsTheSerialPort) {
  kernel.Type("q");
  serial.queryAnswer = 0x02;
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_EQ(Seen(), "notices 23,24,14,13,8, pauses 1,1, serial 04:0:0,43:1024:1024,48:0:0,0F:2:0, menus 1|");
  EXPECT_TRUE(EndsWith(kernel.shown, "Resetting...\r")) << kernel.shown;
}

TEST_F(MenuTest, QuitWithoutHardwareFlowControlTurnsItOff) {
  kernel.Type("Q");
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_NE(Seen().find("serial 04:0:0,43:1024:1024,48:0:0,0F:0:0,"), std::string::npos) << Seen();
}

TEST_F(MenuTest, Pk1ModeQuitsAtOnce) {
  door->pk1Mode = true;
  kernel.Type("q");
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_EQ(Seen(), "notices 23, pauses  serial  menus 1|");
  EXPECT_TRUE(EndsWith(kernel.shown, kMenu)) << kernel.shown;
}

TEST_F(MenuTest, TimeOutQuitsLikeQ) {
  kernel.Silence(200);
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_EQ(Seen().rfind("notices 23,24,14,13,8, ", 0), 0u) << Seen();
  EXPECT_TRUE(EndsWith(kernel.shown, "Resetting...\r")) << kernel.shown;
}

// The host may set the menu's wait (the board's setting, in the system
// record); 0 leaves the door's own 120 seconds. A choice "x" typed after the
// silence brings the menu a second time unless the wait ended the door.
struct MenuWait {
  uint16_t setting;
  int silence;
  int menus;
};
class MenuWaitTest : public MenuTest, public ::testing::WithParamInterface<MenuWait> {};

TEST_P(MenuWaitTest, TheHostSetsHowLongTheMenuWaits) {
  const MenuWait& row = GetParam();
  EncodeFixed16(kernel.SystemRecord() + kMenuTimeoutOffset, row.setting);
  kernel.Silence(row.silence);
  kernel.Type("x");
  kernel.Type("q");
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_TRUE(EndsWith(Seen(), "menus " + std::to_string(row.menus) + "|")) << Seen();
}

INSTANTIATE_TEST_SUITE_P(Waits, MenuWaitTest,
                         ::testing::Values(MenuWait{0, 100, 2}, MenuWait{0, 130, 1}, MenuWait{300, 200, 2},
                                           MenuWait{300, 310, 1}, MenuWait{30, 40, 1}));

TEST_F(MenuTest, OnlyAWholeChoiceCounts) {
  // "S " and "x" choose nothing; the menu comes again each time.
  kernel.Type("S ");
  kernel.Type("x");
  kernel.Type("");
  kernel.Type("q");
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_TRUE(EndsWith(Seen(), "menus 4|")) << Seen();
}

TEST_F(MenuTest, TheConfirmationAnswerIsNeverAMenuChoice) {
  // Answered "q", the question changes nothing and the menu comes back.
  kernel.Type("s");
  kernel.Type("q");
  kernel.Type("q");
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_EQ(Seen().rfind("notices 23,23,24,14,13,8, ", 0), 0u) << Seen();
  EXPECT_TRUE(EndsWith(Seen(), "menus 2|")) << Seen();
  size_t asked = kernel.shown.find("Are you sure? (y/N)");
  ASSERT_NE(asked, std::string::npos);
  EXPECT_NE(kernel.shown.find("Resetting", asked), std::string::npos);
}

TEST_F(MenuTest, AHangUpAtTheMenuOrTheConfirmationEndsWithoutTheQuitSequence) {
  kernel.HangUp();
  EXPECT_TRUE(RunMenu(*door).IsEnded());
  EXPECT_EQ(Seen(), "notices 23, pauses  serial  menus 1|");
  kernel.HangUp();
  EXPECT_TRUE(ResetPointersChoice(*door).IsEnded());
  EXPECT_EQ(door->pointers.emailFlag, 0);
}

TEST_F(MenuTest, ResetAsksAndWaitsWithoutTimeLimit) {
  CallerRecord(kernel.UserRecord(0)).SetDate(46378);
  CallerRecord(kernel.UserRecord(0)).SetTime(13 * 128 + 5);
  kernel.Silence(1000);  // far beyond the menu's time-out
  kernel.Type("Yes");
  EXPECT_TRUE(ResetPointersChoice(*door).ok());
  // The reset itself follows the questions (its lines are tested with the
  // pointers).
  EXPECT_EQ(kernel.shown.rfind("Warning: This will set all message pointers to current date!\r"
                               "To recover from a logoff during [D]ownload, press enter and select [D]!\r"
                               "Are you sure? (y/N)",
                               0),
            0u);
  const HighPointers& p = door->pointers;
  EXPECT_EQ(p.messageBaseDay, 46378);
  EXPECT_EQ(p.messageBaseTime, 13 * 128 + 5);
  EXPECT_EQ(p.emailFlag, 1);
  EXPECT_EQ(p.networkFlags[19], 1);
  // The moment of the answer; the reset's record requests yield afterwards.
  EXPECT_LE(p.packetTime, clock.Now());
  EXPECT_GE(p.packetTime, clock.Now() - 5);
}

TEST_F(MenuTest, AnEmptyConfirmationChangesNothing) {
  kernel.Type("");
  EXPECT_TRUE(ResetPointersChoice(*door).ok());
  EXPECT_EQ(door->pointers.emailFlag, 0);
  EXPECT_EQ(door->pointers.packetTime, 0);
}

}  // namespace qwk::test
