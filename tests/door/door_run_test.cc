// RunDoor, the one place the door ends: whatever Ended result comes up from
// start-up or the menu, the caller is told its text and the program ends
// with exit code 0.
#include "door/door_main.h"

#include "door_fixture.h"

namespace qwk::test {

class DoorRunTest : public DoorFixture {};

TEST_F(DoorRunTest, AnEndFromStartUpIsShownAndEndsTheProgram) {
  // No control.dat: start-up cannot go on.
  const char* argv[] = {"qwkdoor"};
  EXPECT_EXIT(RunDoor(*door, 1, argv), ::testing::ExitedWithCode(0),
              "^Mirlow QWK Format Offline Mail Reader.*\rERROR : Cannot open CONTROL\\.DAT\r$");
}

TEST_F(DoorRunTest, TheCallersQuitEndsTheProgram) {
  WriteFile(dir / "control.dat", "Board\r\nPlace\r\n555\r\nSysop,SYSOP\r\n0,MYBBS\r\n");
  kernel.Type("q");
  door->pk1Mode = true;
  const char* argv[] = {"qwkdoor", "/pk=1"};
  EXPECT_EXIT(RunDoor(*door, 2, argv), ::testing::ExitedWithCode(0), "\\[Q\\]uit\r: $");
}

}  // namespace qwk::test
