#include "door/startup.h"

#include "door_fixture.h"

namespace qwk::test {

class StartupTest : public DoorFixture {};

TEST_F(StartupTest, GreetingHasTwoBlanksAfterTheComma) {
  Attach();
  ShowGreeting(*door);
  EXPECT_EQ(kernel.shown, "Mirlow QWK Format Offline Mail Reader,  Version 2.10, Apr 02 1994\r\r");
}

}  // namespace qwk::test
