// control.dat line by line, and its agreement with the conference numbers
// the replies are mapped back by.
#include "download/control_files.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "door/startup.h"
#include "packet/conference_numbers.h"
#include "../packet/packet_fixture.h"

namespace qwk::test {

namespace {

class ControlFilesTest : public PacketFixture {
 protected:
  ControlFilesTest() {
    std::strcpy(door->control.bbsName, "Mirlow Test Board");
    std::strcpy(door->control.bbsPlace, "Springfield");
    std::strcpy(door->control.bbsPhone, "555-0100");
    std::strcpy(door->control.bbsId, "MTEST");
    clock.Set(765295509);  // 2 April 1994 14:05:09 UTC
  }

  // control.dat's lines without their CR LF; fails the test on a line end
  // that is not CR LF.
  std::vector<std::string> Lines() {
    std::string bytes = ReadFile(dir / "control.dat");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "unterminated last line";
      if (end == std::string::npos) break;
      std::string line = bytes.substr(at, end - at);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line end in " << line;
      lines.push_back(line);
      at = end + 2;
    }
    return lines;
  }
};

}  // namespace

// A caller of plain QWK: names of 13 characters, no toreader.ext.
TEST_F(ControlFilesTest, ConferencesWithoutGapsAndNoNetworks) {
  CallerRecord(kernel.UserRecord(0)).SetOfflineOptions(kOptionNoToReader);
  WriteFile(dir / "toreader.ext", "AREA 9 a\r\n");  // another caller's, left by a cut-off download
  kernel.SetConference(0, "General");
  kernel.SetConference(1, "Sysop Stuff And More");
  kernel.SetConference(2, "Hidden");
  SetAccessMask(0x3);
  CountConferences(*door);
  ASSERT_EQ(door->localConferenceCount, 3);
  door->packet.messageCount = 5;

  bool toReader = true;
  EXPECT_TRUE(WriteControlFiles(*door, &toReader).ok());
  EXPECT_FALSE(toReader);
  EXPECT_FALSE(std::filesystem::exists(dir / "toreader.ext"));
  EXPECT_EQ(ReadFile(dir / "control.dat"),
            "Mirlow Test Board\r\n"
            "Springfield\r\n"
            "555-0100\r\n"
            "Sysop,SYSOP\r\n"
            "00000,MTEST\r\n"
            "04-02-1994,14:05:09\r\n"
            "JOHN DOE\r\n"
            "\r\n"
            "0\r\n"
            "5\r\n"
            "2\r\n"  // localConferenceCount - 1
            "0\r\nPrivate Email\r\n"
            "1\r\nGeneral\r\n"
            "2\r\nSysop Stuff A\r\n"
            "HELLO.TXT\r\nWELCOME.TXT\r\nGOODBYE.TXT\r\n");

  // The file is the template of the next start-up: the board's identity
  // reads back unchanged.
  ControlTemplate before = door->control;
  EXPECT_TRUE(ReadControlTemplate(*door).ok());
  EXPECT_STREQ(door->control.bbsName, before.bbsName);
  EXPECT_STREQ(door->control.bbsPlace, before.bbsPlace);
  EXPECT_STREQ(door->control.bbsPhone, before.bbsPhone);
  EXPECT_STREQ(door->control.sysopName, before.sysopName);
  EXPECT_STREQ(door->control.sysopSecondName, before.sysopSecondName);
  EXPECT_STREQ(door->control.bbsNumber, before.bbsNumber);
  EXPECT_STREQ(door->control.bbsId, before.bbsId);
}

// Readable conferences 0, 1 and 5: line 11 counts the pairs, and every pair
// maps back to the conference it names.
TEST_F(ControlFilesTest, GapsInReadableConferences) {
  kernel.SetConference(0, "General");
  kernel.SetConference(1, "Games");
  kernel.SetConference(3, "Not for you");  // exists, not readable
  kernel.SetConference(5, "Programming");
  SetAccessMask(0x27);                     // bits 0-2 and 5; conference 2 has no name
  CountConferences(*door);
  ASSERT_EQ(door->localConferenceCount, 7);

  EXPECT_TRUE(WriteControlFiles(*door).ok());
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 11u + 2 * 4 + 3);
  EXPECT_EQ(lines[9], "0");
  EXPECT_EQ(lines[10], "3");
  std::vector<std::string> pairs(lines.begin() + 11, lines.end() - 3);
  EXPECT_EQ(pairs, (std::vector<std::string>{"0", "Private Email", "1", "General", "2", "Games",
                                             "6", "Programming"}));
  for (size_t i = 2; i < pairs.size(); i += 2) {
    ConferenceTarget t = ConferenceForNumber(door->networks, door->localConferenceCount, static_cast<uint16_t>(std::stoi(pairs[i])));
    ASSERT_EQ(t.kind, ConferenceKind::HostConference);
    char name[kConferenceEntrySize];
    EXPECT_EQ(door->host.ConferenceName(t.hostConference, name), pairs[i + 1]);
  }
  // A number past the host conferences is no host conference.
  EXPECT_NE(ConferenceForNumber(door->networks, door->localConferenceCount, 7).kind, ConferenceKind::HostConference);
}

TEST_F(ControlFilesTest, NoReadableConferenceListsEmailAlone) {
  kernel.SetConference(0, "General");
  SetAccessMask(0);
  CountConferences(*door);
  EXPECT_TRUE(WriteControlFiles(*door).ok());
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[10], "0");
  EXPECT_EQ(lines[11], "0");
  EXPECT_EQ(lines[12], "Private Email");
  EXPECT_EQ(lines[13], "HELLO.TXT");
}

TEST_F(ControlFilesTest, NetworksThatDoNotLoadNowKeepTheCountStartUpFoundUnderStandInNames) {
  SetAccessMask(0);
  CountConferences(*door);
  NetworkTable& nets = door->networks;
  nets.networkCount = 2;
  std::strcpy(nets.entries[0].directory, "NOWHERE\\");
  nets.entries[0].areaCount = 4;  // what start-up found
  std::strcpy(nets.entries[1].directory, "ELSEWHERE\\");
  std::strcpy(nets.entries[1].name, "A Long Network Name");
  nets.entries[1].areaCount = 2;
  EXPECT_TRUE(WriteControlFiles(*door).ok());
  // Their files gone for a moment: the conference numbers of the messages
  // already collected must not move.
  EXPECT_EQ(nets.entries[0].areaCount, 4);
  EXPECT_EQ(nets.entries[1].areaCount, 2);
  // Each of their areas is listed, so that line 11 is the packet's highest
  // conference and readers find every pair it announces.
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 16u + 2 * 6);
  EXPECT_EQ(lines[10], "6");
  std::vector<std::string> pairs(lines.begin() + 13, lines.end() - 3);
  EXPECT_EQ(pairs, (std::vector<std::string>{"1", "Area 1", "2", "Area 2", "3", "Area 3", "4", "Area 4", "5",
                                             "A Long Netw 1", "6", "A Long Netw 2"}));
}

TEST_F(ControlFilesTest, AControlDatThatCannotBeCreatedEndsTheDoor) {
  std::filesystem::create_directories(dir / "control.dat");
  Status ended = WriteControlFiles(*door);
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(ended.message(), "Cannot open control.dat\r");
}

}  // namespace qwk::test
