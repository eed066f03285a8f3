#include "context/network_loading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door_fixture.h"
#include "areas/test_records.h"
#include "platform/caller_record.h"
#include "testing/fault_dos.h"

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

namespace qwk::test {

// A later pass (the download, the area choices) uses the door's kept load
// of a network only while nothing it was read from has changed since: the
// list, the node configuration and the directory its area checks listed
// each keep the stamp they had, and had it for long enough before the load
// that no later write could leave it as it was. Any edit another line
// makes between start-up and the pass is seen, the same size within the
// same second or with the modification time put back included; a list
// that now counts other areas is not used, as before. Each row is a network
// of its own, so that one wait lets every row's files settle.
TEST_F(NetworkLoadingTest, ALaterPassUsesTheKeptLoadOnlyWhileNothingItWasReadFromChanged) {
  namespace fs = std::filesystem;
  using Edit = std::function<void(const std::string& net)>;
  const auto list = [](const std::string& net, const char* first, const std::string& more = "") {
    return "O\n" + net + "\\chat " + first + "\n" + net + "\\tech TECH\n" + more;
  };
  const Edit none = [](const std::string&) {};
  struct Case {
    const char* name;
    std::string more;  // further lines of the list
    Edit before;       // after the files settled, just before start-up
    Edit change;       // between start-up and the pass
    bool reused;       // the pass opened and listed nothing of the network
    const char* areas; // the pass's tags; "" when the network is not used
    int zone;          // of the node the pass loaded
    const char* shown; // what the pass told the caller
    const char* log;   // the last line the pass logged
  };
  const char* const kNotUsed = " areas now, 2 when the door started; not used until the next call";
  const Case cases[] = {
      {"nothing changed", "", none, none, true, "CHAT TECH", 2, "", ""},
      {"a line naming no directory, told again", "n1\\mail MAIL\n", none, none, true, "CHAT TECH", 2,
       "Not a directory N1\\MAIL\r\n", "line skipped in n1\\areas.bbs: N1\\MAIL is no directory"},
      {"a tag renamed in place, the same size", "", none,
       [&](const std::string& net) { WriteFile(dir / (net + "/areas.bbs"), list(net, "CHIT")); }, false, "CHIT TECH",
       2, "", ""},
      {"the same size, the modification time put back", "", none,
       [&](const std::string& net) {
         const std::string path = dir / (net + "/areas.bbs");
         struct stat st;
         ASSERT_EQ(stat(path.c_str(), &st), 0);
         WriteFile(path, list(net, "CHIT"));
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       false, "CHIT TECH", 2, "", ""},
      {"the list replaced by another file", "", none,
       [&](const std::string& net) {
         WriteFile(dir / (net + "/areas.new"), list(net, "CHIT"));
         fs::rename(dir / (net + "/areas.new"), dir / (net + "/areas.bbs"));
       },
       false, "CHIT TECH", 2, "", ""},
      {"an area directory removed", "", none, [&](const std::string& net) { fs::remove(dir / (net + "/tech")); },
       false, "", 0, "Not a directory N5\\TECH\r\n", "network n5 has 1"},
      {"a directory made for a line that named none", "n6\\mail MAIL\n", none,
       [&](const std::string& net) { fs::create_directories(dir / (net + "/mail")); }, false, "", 0, "",
       "network n6 has 3"},
      {"the node configuration edited", "", none,
       [&](const std::string& net) { WriteFile(dir / (net + "/config.dog"), "NODE 3:250/12\n"); }, false,
       "CHAT TECH", 3, "", ""},
      {"an area that is a link to a directory", "",
       [&](const std::string& net) {
         fs::remove(dir / (net + "/tech"));
         fs::create_directory_symlink(dir / "elsewhere", dir / (net + "/tech"));
       },
       none, false, "CHAT TECH", 2, "", ""},
      {"the list written just before start-up", "",
       [&](const std::string& net) { WriteFile(dir / (net + "/areas.bbs"), list(net, "CHAT")); }, none, false,
       "CHAT TECH", 2, "", ""},
  };
  fs::create_directories(dir / "elsewhere");
  // The caller has a record in every network (a network's first load
  // makes its subscription file otherwise, which changes its directory).
  std::vector<uint8_t> record(kUserAreaRecordSize, 0);
  EncodeFixed16(&record[kStampOffset], 34426);
  int index = 0;
  for (const Case& c : cases) {
    const std::string net = "n" + std::to_string(index);
    for (const char* area : {"chat", "tech"}) fs::create_directories(dir / (net + "/" + area));
    WriteFile(dir / (net + "/config.dog"), "NODE 2:250/12\n");
    WriteFile(dir / (net + "/areas.bbs"), list(net, "CHAT", c.more));
    records.AddToPair(net + "\\fidousr.dat", "John Doe", record);
    Network(index++, net.c_str(), (net + "\\").c_str());
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(kStampSettleNs) + std::chrono::milliseconds(100));

  index = 0;
  for (const Case& c : cases) c.before("n" + std::to_string(index++));
  LoadNetworkAreas(*door);
  for (int i = 0; i < door->networks.networkCount; ++i) ASSERT_EQ(door->networks.entries[i].areaCount, 2) << i;
  // Another line changes the caller's record in the first network.
  UserAreaRecord changed;
  ASSERT_TRUE(LoadUserAreas(door->host, "n0\\", &changed).ok());
  changed.SetSubscribed(SlotForArea(changed, "TECH"), true);
  ASSERT_TRUE(SaveUserAreas(door->host, "n0\\", &changed));

  index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int i = index++;
    c.change("n" + std::to_string(i));
    FaultDos counting(&dos);
    door->platform.dos = &counting;
    kernel.shown.clear();
    kernel.logged.clear();
    std::unique_ptr<LoadedNetwork> loaded;
    Status reloaded = ReloadNetwork(*door, i, &loaded);
    door->platform.dos = &dos;
    EXPECT_EQ(counting.Count(FaultOp::Open) == 0 && counting.Count(FaultOp::List) == 0, c.reused);
    EXPECT_EQ(kernel.shown, c.shown);
    EXPECT_EQ(kernel.logged.empty() ? "" : kernel.logged.back(),
              c.areas[0] == '\0' ? std::string(c.log) + kNotUsed : std::string(c.log));
    EXPECT_EQ(door->networks.entries[i].areaCount, 2);
    std::string tags;
    for (int j = 0; loaded && j < loaded->areas.count; ++j) tags += (j ? " " : "") + std::string(loaded->areas.entries[j].tag);
    EXPECT_EQ(tags, c.areas);
    if (c.areas[0] == '\0') {
      EXPECT_TRUE(reloaded.IsInvalidArgument()) << reloaded.ToString();
      continue;
    }
    ASSERT_TRUE(reloaded.ok()) << reloaded.ToString();
    EXPECT_EQ(loaded->node.zone[0], c.zone);
    // The caller's record is read again at every pass.
    int slot = FindAreaSlot(loaded->userAreas, "TECH", nullptr);
    EXPECT_EQ(slot >= 0 && loaded->userAreas.Subscribed(slot), i == 0);
  }
}

}  // namespace qwk::test
