// control.dat with networks: each network is loaded on the way, its areas
// listed by tag under the numbers the replies map back by.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "areas/subscriptions.h"
#include "context/network_loading.h"
#include "door/startup.h"
#include "platform/caller_record.h"
#include "packet/conference_numbers.h"
#include "download/control_files.h"
#include "../packet/packet_fixture.h"
#include "../areas/test_records.h"

namespace qwk::test {

namespace {

class ControlFilesNetworkTest : public PacketFixture {
 protected:
  ControlFilesNetworkTest() { unsetenv("MIRLECHO"); }

  // A network in NET\<name>\ with a CONFIG.DOG (unless `withConfig` is
  // false) and an AREAS.BBS listing `tags`, one area directory each.
  void AddNetwork(const std::string& name, const std::vector<std::string>& tags, bool withConfig = true) {
    NetworkTable& nets = door->networks;
    NetworkEntry& e = nets.entries[nets.networkCount++];
    std::string dosDir = "NET\\" + name + "\\";
    std::strcpy(e.directory, dosDir.c_str());
    std::strcpy(e.name, name.c_str());
    // Start-up counted its areas when it loaded, none when it did not.
    e.areaCount = withConfig ? static_cast<int16_t>(tags.size()) : 0;
    std::string unixDir = dir / ("net/" + name);
    std::filesystem::create_directories(unixDir);
    if (withConfig) WriteFile(unixDir + "/config.dog", "NODE 2:250/12\r\n");
    std::string areas = "Mirlow Test Board ! Sysop\r\n";
    for (size_t i = 0; i < tags.size(); ++i) {
      std::string area = "a" + std::to_string(i);
      std::filesystem::create_directories(unixDir + "/" + area);
      areas += "NET\\" + name + "\\" + area + " " + tags[i] + " 250/1\r\n";
    }
    WriteFile(unixDir + "/areas.bbs", areas);
  }

  std::vector<std::string> Lines() {
    std::string bytes = ReadFile(dir / "control.dat");
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = bytes.find("\r\n", at)) != std::string::npos) {
      lines.push_back(bytes.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(at, bytes.size());
    return lines;
  }
};

}  // namespace

TEST_F(ControlFilesNetworkTest, AreasFollowTheHostConferencesNetworkAfterNetwork) {
  kernel.SetConference(0, "General");
  kernel.SetConference(4, "Games");
  SetAccessMask(0x11);  // 0 and 4: QWK 1 and 5, networks from 6
  CountConferences(*door);
  ASSERT_EQ(door->localConferenceCount, 6);
  AddNetwork("fido", {"fido.general.chat", "LOCAL"});
  AddNetwork("broken", {"NEVER"}, /*withConfig=*/false);
  AddNetwork("other", {"OTHER.ECHO"});

  EXPECT_TRUE(WriteControlFiles(*door).ok());
  EXPECT_EQ(door->networks.entries[0].areaCount, 2);
  EXPECT_EQ(door->networks.entries[1].areaCount, 0);
  EXPECT_EQ(door->networks.entries[2].areaCount, 1);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 11u + 2 * 6 + 3);
  EXPECT_EQ(lines[10], "5");  // six pairs
  std::vector<std::string> pairs(lines.begin() + 11, lines.end() - 3);
  // A QWKE caller's names are whole.
  EXPECT_EQ(pairs, (std::vector<std::string>{"0", "Private Email", "1", "General", "5", "Games", "6",
                                             "FIDO.GENERAL.CHAT", "7", "LOCAL", "8", "OTHER.ECHO"}));
  struct Back {
    uint16_t number;
    int network, area;
  };
  for (Back b : {Back{6, 0, 0}, Back{7, 0, 1}, Back{8, 2, 0}}) {
    ConferenceTarget t = ConferenceForNumber(door->networks, door->localConferenceCount, b.number);
    EXPECT_EQ(t.kind, ConferenceKind::NetworkArea) << b.number;
    EXPECT_EQ(t.network, b.network) << b.number;
    EXPECT_EQ(t.area, b.area) << b.number;
  }
  EXPECT_EQ(ConferenceForNumber(door->networks, door->localConferenceCount, 9).kind, ConferenceKind::None);
}

// toreader.ext: a line for every conference control.dat lists, none for
// one it does not, each with what the caller takes and what the conference
// is.
TEST_F(ControlFilesNetworkTest, ToReaderListsEveryConferenceWithItsStateAndNature) {
  TestRecords records{dir / "board.db", &dos};
  kernel.records = &records;
  kernel.SetConference(0, "General");
  kernel.SetConference(1, "Sysop Excluded");
  kernel.SetConference(2, "Left By The Caller");
  kernel.SetConference(3, "Not Readable");
  SetAccessMask(0x7);
  CallerRecord caller(kernel.UserRecord(0));
  caller.SetExcludeMask(0x2);
  caller.SetLeftMask(0x4);
  CountConferences(*door);
  ASSERT_EQ(door->localConferenceCount, 4);
  AddNetwork("fido", {"CHAT", "TECH", "CLOSED", "NETMAIL"});
  WriteFile(dir / "net/fido/a2/mirlow.acc", "Someone Else\r\n");
  UserAreaRecord record;
  for (const char* tag : {"CHAT", "CLOSED", "NETMAIL"}) {
    int slot = SlotForArea(record, tag);
    record.SetSubscribed(slot, true);
  }
  ASSERT_TRUE(SaveUserAreas(door->host, "NET\\fido\\", &record));

  bool toReader = false;
  EXPECT_TRUE(WriteControlFiles(*door, &toReader).ok());
  EXPECT_TRUE(toReader);
  EXPECT_EQ(ReadFile(dir / "toreader.ext"),
            "AREA 0 aPL\r\n"
            "AREA 1 aOL\r\n"
            "AREA 2 OL\r\n"   // excluded by the sysop
            "AREA 3 OL\r\n"   // left by the caller
            "AREA 4 aXE\r\n"  // CHAT
            "AREA 5 XE\r\n"   // TECH, not taken
            "AREA 6 XER\r\n"  // CLOSED: subscribed, but its access list keeps the caller out
            "AREA 7 aPN\r\n");
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines[10], "7");
}

TEST_F(ControlFilesNetworkTest, ANetworkThatLoadedAtStartUpButNotNowKeepsTheNumbersAfterIt) {
  kernel.SetConference(0, "General");
  SetAccessMask(0x01);  // QWK 1, networks from 2
  CountConferences(*door);
  AddNetwork("fido", {"CHAT"});
  AddNetwork("hobby", {"RADIO", "SWAP"});
  AddNetwork("other", {"OTHER.ECHO"});
  std::filesystem::remove(dir / "net/hobby/areas.bbs");
  struct Case {
    const char* name;
    std::vector<std::string> collected;  // hobby's tags as the collection found them
    std::vector<std::string> pairs;
  } cases[] = {
      {"collected with its two areas", {"RADIO", "SWAP"},
       {"0", "Private Email", "1", "General", "2", "CHAT", "3", "RADIO", "4", "SWAP", "5", "OTHER.ECHO"}},
      // Start-up found two areas, no collection pass saw them: 3 and 4 are
      // listed under stand-in names (so that line 11 is the highest number
      // and a reader reading that many pairs finds them all), OTHER.ECHO
      // still keeps 5.
      {"not collected", {},
       {"0", "Private Email", "1", "General", "2", "CHAT", "3", "hobby 1", "4", "hobby 2", "5", "OTHER.ECHO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door->networks.entries[1].areaCount = 2;
    door->collectedTags.tags[1] = c.collected;
    EXPECT_TRUE(WriteControlFiles(*door).ok());
    EXPECT_EQ(door->networks.entries[1].areaCount, 2);
    std::vector<std::string> lines = Lines();
    std::vector<std::string> pairs(lines.begin() + 11, lines.end() - 3);
    EXPECT_EQ(pairs, c.pairs);
    EXPECT_EQ(lines[10], "5");  // the highest conference of the packet
  }
}

// A list that holds another count of areas than start-up found (a sysop's
// edit during the call) does not renumber anything: the network keeps its
// count and its areas are named as the collection found them, so the
// numbers of the packet are those of its messages.
TEST_F(ControlFilesNetworkTest, AListThatChangedSinceStartUpMovesNoNumber) {
  kernel.SetConference(0, "General");
  SetAccessMask(0x01);  // QWK 1, networks from 2
  CountConferences(*door);
  AddNetwork("fido", {"CHAT"});
  AddNetwork("other", {"OTHER.ECHO"});
  door->collectedTags.tags[0] = {"CHAT"};
  WriteFile(dir / "net/fido/areas.bbs", "O\r\nNET\\fido\\a0 NEW\r\nNET\\fido\\a0 CHAT\r\n");
  EXPECT_TRUE(WriteControlFiles(*door).ok());
  EXPECT_EQ(door->networks.entries[0].areaCount, 1);
  std::vector<std::string> lines = Lines();
  std::vector<std::string> pairs(lines.begin() + 11, lines.end() - 3);
  EXPECT_EQ(pairs, (std::vector<std::string>{"0", "Private Email", "1", "General", "2", "CHAT", "3", "OTHER.ECHO"}));
}

// Another line's edit of a list between start-up and the download is in
// the packet, even one of the same size within the same second, its
// modification time put back: the download uses start-up's load only while
// the files it was read from are as they were, and a stamp taken less than
// two seconds after a write is never trusted.
TEST_F(ControlFilesNetworkTest, AnEditOfAListSinceStartUpIsInThePacketHoweverLikeTheOldList) {
  kernel.SetConference(0, "General");
  SetAccessMask(0x01);  // QWK 1, networks from 2
  CountConferences(*door);
  AddNetwork("fido", {"CHAT", "TECH"});
  std::this_thread::sleep_for(std::chrono::nanoseconds(kStampSettleNs) + std::chrono::milliseconds(100));
  LoadNetworkAreas(*door);
  ASSERT_EQ(door->networks.entries[0].areaCount, 2);
  const std::vector<std::string> before{"0", "Private Email", "1", "General", "2", "CHAT", "3", "TECH"};
  EXPECT_TRUE(WriteControlFiles(*door).ok());
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end() - 3), before);

  const std::string list = dir / "net/fido/areas.bbs";
  struct stat st;
  ASSERT_EQ(stat(list.c_str(), &st), 0);
  std::string bytes = ReadFile(list);
  bytes.replace(bytes.find("CHAT"), 4, "CHIT");
  WriteFile(list, bytes);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, list.c_str(), times, 0), 0);
  EXPECT_TRUE(WriteControlFiles(*door).ok());
  lines = Lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end() - 3),
            (std::vector<std::string>{"0", "Private Email", "1", "General", "2", "CHIT", "3", "TECH"}));
}

}  // namespace qwk::test
