// door.id as readers read it: what the door warns of at start-up, and the
// control name replies are addressed to.
#include "reply/control_commands.h"

#include "door_fixture.h"

namespace qwk::test {

class DoorIdTest : public DoorFixture {};

// Faults are compared as a whole list, so their order counts and an extra one fails the case. A
// line that readers skip does not count as an announcement: CONTROLTYPE=ADD leaves DROP standing
// alone, which draws a second fault, while two lower-case lines leave no pair to judge and draw
// one fault each.
TEST_F(DoorIdTest, FaultsReadersWouldStumbleOn) {
  struct Case {
    const char* name;
    const char* doorId;  // nullptr: none
    std::vector<std::string> faults;
    const char* controlName;
  } cases[] = {
      {"none", nullptr, {}, ""},
      {"what mirlow init writes",
       "DOOR = Mirlow QWK\r\nVERSION = 2.10\r\nSYSTEM = Mirlow BBS\r\nCONTROLNAME = QMAIL\r\nCONTROLTYPE = ADD\r\n"
       "CONTROLTYPE = DROP\r\nCONTROLTYPE = RESET\r\n",
       {}, "QMAIL"},
      {"ADD without DROP", "DOOR = X\nVERSION = 1\nSYSTEM = Y\nCONTROLNAME = QWK\nCONTROLTYPE = ADD\n",
       {"door.id announces CONTROLTYPE = ADD without DROP: readers offer area choices only with both"}, "QWK"},
      {"no blanks around =", "DOOR = X\nVERSION = 1\nSYSTEM = Y\nCONTROLTYPE=ADD\nCONTROLTYPE = DROP\n",
       {"door.id line 'CONTROLTYPE=ADD' is not read by readers: write it 'CONTROLTYPE = ADD'",
        "door.id announces CONTROLTYPE = DROP without ADD: readers offer area choices only with both"},
       ""},
      {"lower case", "DOOR = X\nVERSION = 1\nSYSTEM = Y\nCONTROLTYPE = add\nCONTROLTYPE = drop\n",
       {"door.id line 'CONTROLTYPE = add' is not read by readers: write it 'CONTROLTYPE = ADD'",
        "door.id line 'CONTROLTYPE = drop' is not read by readers: write it 'CONTROLTYPE = DROP'"},
       ""},
      {"first lines without =", "Mirlow QWK\nVERSION = 1\n",
       {"door.id line 1 has no '=': readers fail on it", "door.id line 3 has no '=': readers fail on it"}, ""},
      {"long control name", "DOOR = X\nVERSION = 1\nSYSTEM = Y\nCONTROLNAME = A CONTROL NAME OF THIRTY CHARS\n",
       {"door.id's CONTROLNAME is longer than 25 characters: readers address commands to its first 25"},
       "A CONTROL NAME OF THIRTY "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row without a door.id writes no file, so one left in the directory would be read in its
    // place.
    std::filesystem::remove(dir / "door.id");
    if (c.doorId) WriteFile(dir / "door.id", c.doorId);
    EXPECT_EQ(DoorIdFaults(*door), c.faults);
    // The 30-character name is cut after 25, which leaves a blank at its end; that blank belongs
    // to the name expected.
    EXPECT_EQ(AnnouncedControlName(*door), c.controlName);
  }
}

}  // namespace qwk::test
