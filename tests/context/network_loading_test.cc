#include "context/network_loading.h"

#include <filesystem>

#include "door_fixture.h"
#include "areas/test_records.h"
#include "platform/caller_record.h"

namespace qwk::test {

class NetworkLoadingTest : public DoorFixture {
 protected:
  void SetUp() override {
    unsetenv("MIRLECHO");
    kernel.records = &records;
    Attach();
    CallerRecord(kernel.UserRecord(0)).SetDate(34426);
  }
  void Network(int i, const char* name, const char* directory) {
    NetworkEntry& n = door->networks.entries[i];
    CopyBounded(n.name, name, 79);
    CopyBounded(n.directory, directory, 58);
    n.areaCount = 77;
    door->networks.networkCount = static_cast<int16_t>(i + 1);
  }
  TestRecords records{dir / "board.db", &dos};
};

TEST_F(NetworkLoadingTest, EveryNetworkGetsItsAreaCountInTableOrder) {
  for (const char* d : {"fido/chat", "fido/tech", "fido/mail", "other/a"}) {
    std::filesystem::create_directories(dir / d);
  }
  WriteFile(dir / "fido/CONFIG.DOG", "NODE 2:250/12\n");
  WriteFile(dir / "fido/AREAS.BBS", "Origin ! Sysop\nfido\\chat CHAT\nfido\\tech TECH\nfido\\mail NETMAIL\n");
  WriteFile(dir / "modem/config.dog", "BAUD 9600\n");  // no setting line: unusable
  WriteFile(dir / "modem/areas.bbs", "O\nfido\\chat CHAT\n");
  WriteFile(dir / "nolist/config.dog", "NODE 1:1/1\n");  // no area list
  WriteFile(dir / "other/config.dog", "NODE 3:3/3\n");
  WriteFile(dir / "other/areas.bbs", "O\nother\\a A\n");
  Network(0, "Fido", "fido\\");
  Network(1, "Modem", "modem\\");
  Network(2, "NoList", "nolist\\");
  Network(3, "Gone", "gone\\");
  Network(4, "Other", "other\\");

  // The caller takes part in Fido (a stamped record) and has a record
  // never saved in Other.
  std::vector<uint8_t> stamped(kUserAreaRecordSize, 0);
  EncodeFixed16(&stamped[kStampOffset], 30000);
  records.AddToPair("fido\\fidousr.dat", "John Doe", stamped);
  records.AddToPair("other\\fidousr.dat", "John Doe", std::vector<uint8_t>(kUserAreaRecordSize, 0));

  LoadNetworkAreas(*door);
  const NetworkTable& t = door->networks;
  EXPECT_EQ(t.entries[0].areaCount, 3);
  EXPECT_EQ(t.entries[1].areaCount, 0);
  EXPECT_EQ(t.entries[2].areaCount, 0);
  EXPECT_EQ(t.entries[3].areaCount, 0);
  EXPECT_EQ(t.entries[4].areaCount, 1);
  // A network loads as a value of its own: its directory, node
  // configuration and areas; one that does not load gives none.
  std::unique_ptr<LoadedNetwork> other;
  ASSERT_TRUE(LoadNetwork(*door, 4, &other).ok());
  EXPECT_STREQ(other->directory, "other\\");
  EXPECT_EQ(other->node.zone[0], 3);
  EXPECT_STREQ(other->areas.entries[0].tag, "A");
  std::unique_ptr<LoadedNetwork> modem;
  EXPECT_TRUE(LoadNetwork(*door, 1, &modem).IsNotFound());
  EXPECT_FALSE(modem);
  std::unique_ptr<LoadedNetwork> noList;
  EXPECT_TRUE(LoadNetwork(*door, 2, &noList).IsIOError());
  EXPECT_FALSE(noList);

  EXPECT_EQ(DecodeFixed16(&records.Pair("fido\\fidousr.dat").at(0).bytes[kStampOffset]), 34426);  // renewed
  EXPECT_EQ(DecodeFixed16(&records.Pair("other\\fidousr.dat").at(0).bytes[kStampOffset]), 0);
  EXPECT_FALSE(records.HasPair("modem\\fidousr.dat"));  // its list was never read
  EXPECT_EQ(kernel.shown, "");

  // Loaded again (the next call of the day, a later pass): a record that
  // already holds the caller's date is read, not written again, and each
  // network's pair was opened once in all.
  records.ops.clear();
  LoadNetworkAreas(*door);
  EXPECT_EQ(records.ops, (std::vector<uint16_t>{OpReadKey, OpReadKey}));
  EXPECT_EQ(DecodeFixed16(&records.Pair("fido\\fidousr.dat").at(0).bytes[kStampOffset]), 34426);
}

// Later in the session a network is used only as it was counted at
// start-up: one whose list now holds more or fewer areas (a sysop's edit,
// an area not there for a moment), or does not read, keeps its count and
// gives no areas, so no area is taken as removed and no number moves.
TEST_F(NetworkLoadingTest, AReloadUsesANetworkOnlyWithTheAreasCountedAtStartUp) {
  for (const char* d : {"fido/chat", "fido/tech", "fido/mail"}) std::filesystem::create_directories(dir / d);
  WriteFile(dir / "fido/config.dog", "NODE 2:250/12\n");
  const std::string two = "O\nfido\\chat CHAT\nfido\\tech TECH\n";
  WriteFile(dir / "fido/areas.bbs", two);
  Network(0, "Fido", "fido\\");
  LoadNetworkAreas(*door);
  ASSERT_EQ(door->networks.entries[0].areaCount, 2);

  struct Case {
    const char* name;
    std::string list;  // "" : none
    bool used;
  } cases[] = {
      {"the same list", two, true},
      {"an area added", two + "fido\\mail MAIL\n", false},
      {"an area gone", "O\nfido\\chat CHAT\n", false},
      {"no list", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "fido/areas.bbs");
    if (!c.list.empty()) WriteFile(dir / "fido/areas.bbs", c.list);
    std::unique_ptr<LoadedNetwork> loaded;
    Status reloaded = ReloadNetwork(*door, 0, &loaded);
    EXPECT_EQ(reloaded.ok(), c.used) << reloaded.ToString();
    EXPECT_EQ(loaded != nullptr, c.used);
    EXPECT_EQ(door->networks.entries[0].areaCount, 2);
    if (loaded) {
      EXPECT_EQ(loaded->areas.count, 2);
    }
  }
}

}  // namespace qwk::test
