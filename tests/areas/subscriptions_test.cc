#include "areas/subscriptions.h"

#include <algorithm>
#include <filesystem>

#include "areas/area_list.h"
#include "door_fixture.h"
#include "platform/caller_record.h"
#include "test_records.h"

namespace qwk::test {

class SubscriptionsTest : public DoorFixture {
 protected:
  void SetUp() override {
    kernel.records = &records;
    Attach();
    std::filesystem::create_directories(dir / "net/fido");
    CopyBounded(net->directory, "net\\fido\\", 58);
    CallerRecord(kernel.UserRecord(0)).SetDate(34426);
  }
  std::vector<TestRecords::Record> Stored() { return records.Pair("net\\fido\\fidousr.dat"); }
  UserAreaRecord& R() { return net->userAreas; }
  TestRecords records{dir / "board.db", &dos};
};

TEST_F(SubscriptionsTest, FirstVisitThenSaveAndLoad) {
  std::memset(R().bytes, 0x55, sizeof(R().bytes));
  Status none = LoadUserAreas(door->host, net->directory, &net->userAreas);
  EXPECT_TRUE(none.IsNotFound()) << none.ToString();
  EXPECT_EQ(none.shown(), "");
  EXPECT_EQ(R().Stamp(), 0);
  EXPECT_EQ(R().bytes[100], 0);  // all zero
  // The pair did not exist: it was created, and is kept open for the
  // session.
  EXPECT_EQ(records.ops, (std::vector<uint16_t>{OpOpen, OpCreate, OpReadKey}));
  EXPECT_TRUE(records.HasPair("net\\fido\\fidousr.dat"));

  R().SetAreaName(3, "ECHO");
  R().SetLastRead(3, -2);
  R().SetSubscribed(3, true);
  records.ops.clear();
  SaveUserAreas(door->host, net->directory, &net->userAreas);
  // The update finds no record, and a read by key makes sure of that
  // before the insert.
  EXPECT_EQ(records.ops, (std::vector<uint16_t>{OpUpdate, OpReadKey, OpInsert}));
  ASSERT_EQ(Stored().size(), 1u);
  const TestRecords::Record rec = Stored()[0];
  EXPECT_EQ(rec.key, "John Doe");
  ASSERT_EQ(rec.bytes.size(), kUserAreaRecordSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec.bytes[120]), 5), std::string("ECHO\0", 5));
  EXPECT_EQ(DecodeFixed16(&rec.bytes[8006]), 0xFFFE);
  EXPECT_EQ(rec.bytes[8403], 1);
  EXPECT_EQ(DecodeFixed16(&rec.bytes[8600]), 34426);

  // A second save replaces the record; a load brings it back.
  R().SetLastRead(3, 7);
  SaveUserAreas(door->host, net->directory, &net->userAreas);
  EXPECT_EQ(Stored().size(), 1u);
  std::memset(R().bytes, 0, sizeof(R().bytes));
  EXPECT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
  EXPECT_EQ(R().LastRead(3), 7);
  EXPECT_TRUE(R().Subscribed(3));
  EXPECT_EQ(R().Stamp(), 34426);
}

// The pair is opened once for the session, whatever the number of loads and
// saves; a pair whose file was removed or
// replaced meanwhile is opened anew, so no save goes into a file no one
// reads again.
TEST_F(SubscriptionsTest, ThePairIsOpenedOnceForTheSessionAndAnewWhenItsFileWasReplaced) {
  R().SetAreaName(0, "ECHO");
  ASSERT_TRUE(SaveUserAreas(door->host, net->directory, &net->userAreas));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
    R().SetLastRead(0, static_cast<uint16_t>(i + 1));
    EXPECT_TRUE(SaveUserAreas(door->host, net->directory, &net->userAreas));
  }
  EXPECT_EQ(std::count(records.ops.begin(), records.ops.end(), OpOpen), 1);
  EXPECT_EQ(std::count(records.ops.begin(), records.ops.end(), OpCreate), 1);
  EXPECT_EQ(std::count(records.ops.begin(), records.ops.end(), OpClose), 0);
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(DecodeFixed16(&Stored()[0].bytes[kLastReadOffset]), 3);

  // The file is put back from elsewhere (an older copy, another record).
  std::filesystem::rename(dir / "net/fido/fidousr.dat", dir / "net/fido/old.dat");
  std::filesystem::remove(dir / "net/fido/fidousr.dat-wal");
  std::filesystem::remove(dir / "net/fido/fidousr.dat-shm");
  std::vector<uint8_t> other(kUserAreaRecordSize, 0);
  EncodeFixed16(&other[kLastReadOffset], 90);
  records.AddToPair("net\\fido\\fidousr.dat", "John Doe", other);
  records.ops.clear();
  EXPECT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
  EXPECT_EQ(R().LastRead(0), 90);
  EXPECT_EQ(records.ops, (std::vector<uint16_t>{OpClose, OpOpen, OpReadKey}));
  R().SetLastRead(0, 91);
  EXPECT_TRUE(SaveUserAreas(door->host, net->directory, &net->userAreas));
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(DecodeFixed16(&Stored()[0].bytes[kLastReadOffset]), 91);

  // Removed: made again at the next save, as without a kept pair.
  std::filesystem::remove(dir / "net/fido/fidousr.dat");
  EXPECT_TRUE(SaveUserAreas(door->host, net->directory, &net->userAreas));
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(DecodeFixed16(&Stored()[0].bytes[kLastReadOffset]), 91);

}

TEST_F(SubscriptionsTest, NoRecordServiceGivesAZeroRecordAndNoMessage) {
  kernel.records = nullptr;
  R().SetAreaName(0, "OLD");
  EXPECT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).IsIOError());
  EXPECT_TRUE(R().SlotFree(0));
  SaveUserAreas(door->host, net->directory, &net->userAreas);
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(SubscriptionsTest, APairThatCannotBeCreatedStoresNothing) {
  // The network's directory is gone: neither open nor create works, and no
  // record request is made on the failed handle.
  CopyBounded(net->directory, "net\\gone\\", 58);
  R().SetAreaName(0, "OLD");
  Status failed = LoadUserAreas(door->host, net->directory, &net->userAreas);
  EXPECT_TRUE(failed.IsIOError()) << failed.ToString();
  EXPECT_EQ(failed.message(), "cannot open net\\gone\\fidousr.dat");
  EXPECT_TRUE(R().SlotFree(0));
  SaveUserAreas(door->host, net->directory, &net->userAreas);
  EXPECT_EQ(records.ops, (std::vector<uint16_t>{OpOpen, OpCreate, OpOpen, OpCreate}));
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(SubscriptionsTest, SlotsAreFoundByTagWithoutRegardToCase) {
  R().SetAreaName(0, "A");
  R().SetAreaName(1, "B");
  R().SetAreaName(3, "ECHO");
  int free = -7;
  EXPECT_EQ(FindAreaSlot(net->userAreas, "echo", &free), 3);
  EXPECT_EQ(free, 3);
  EXPECT_EQ(FindAreaSlot(net->userAreas, "NEW", &free), -1);
  EXPECT_EQ(free, 2);
  EXPECT_EQ(FindAreaSlot(net->userAreas, "NEW", nullptr), -1);

  // A new tag takes the first free slot, set up unsubscribed.
  R().SetLastRead(2, 9);
  R().SetSubscribed(2, true);
  EXPECT_EQ(SlotForArea(net->userAreas, "NEW"), 2);
  EXPECT_EQ(R().LastRead(2), 0);
  EXPECT_FALSE(R().Subscribed(2));
  EXPECT_EQ(SlotForArea(net->userAreas, "new"), 2);

  // A tag of 45 characters is kept as its first 39; the whole tag then no
  // longer matches and takes a slot of its own.
  std::string tag45(45, 'L');
  int slot = SlotForArea(net->userAreas, tag45.c_str());
  char name[40];
  R().AreaName(slot, name);
  EXPECT_EQ(std::string(name), std::string(39, 'L'));
  EXPECT_NE(SlotForArea(net->userAreas, tag45.c_str()), slot);
}

TEST_F(SubscriptionsTest, AFullRecordReusesTheLastSlot) {
  for (int i = 0; i < kSubscriptionSlots; ++i) {
    std::string tag = std::to_string(i);
    tag.insert(0, 1, 'T');
    R().SetAreaName(i, tag.c_str());
    R().SetLastRead(i, 5);
    R().SetSubscribed(i, true);
  }
  int free = 0;
  EXPECT_EQ(FindAreaSlot(net->userAreas, "NEW", &free), -1);
  EXPECT_EQ(free, -1);
  EXPECT_EQ(SlotForArea(net->userAreas, "NEW"), 199);
  char name[40];
  R().AreaName(199, name);
  EXPECT_STREQ(name, "NEW");
  EXPECT_EQ(R().LastRead(199), 0);
  EXPECT_FALSE(R().Subscribed(199));
}

TEST_F(SubscriptionsTest, RemovedAreasAreDroppedAndSaved) {
  net->areas.count = 2;
  CopyBounded(net->areas.entries[0].tag, "CHAT", 79);
  CopyBounded(net->areas.entries[1].tag, "TECH", 79);
  R().SetAreaName(1, "chat");
  R().SetAreaName(5, "OLDECHO");
  R().SetLastRead(5, 40);
  R().SetSubscribed(5, true);
  R().SetAreaName(9, "GONE");
  std::vector<DroppedArea> dropped;
  EXPECT_TRUE(DropRemovedAreas(door->host, *net, &dropped).ok());
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].slot, 5);
  EXPECT_EQ(dropped[0].tag, "OLDECHO");
  EXPECT_EQ(dropped[1].slot, 9);
  EXPECT_EQ(dropped[1].tag, "GONE");
  EXPECT_EQ(kernel.shown, "");  // told by the download that drops them
  EXPECT_TRUE(R().SlotFree(5));
  EXPECT_EQ(R().LastRead(5), 0);
  EXPECT_FALSE(R().Subscribed(5));
  EXPECT_FALSE(R().SlotFree(1));
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].bytes[8405], 0);

  // Nothing to drop: nothing saved.
  records.ops.clear();
  dropped.clear();
  EXPECT_TRUE(DropRemovedAreas(door->host, *net, &dropped).ok());
  EXPECT_TRUE(dropped.empty());
  EXPECT_TRUE(records.ops.empty());

  // A record that cannot be stored: freed all the same, and said so.
  R().SetAreaName(7, "LATER");
  kernel.records = nullptr;
  Status unsaved = DropRemovedAreas(door->host, *net, &dropped);
  EXPECT_TRUE(unsaved.IsIOError()) << unsaved.ToString();
  EXPECT_TRUE(R().SlotFree(7));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].slot, 7);
}

TEST_F(SubscriptionsTest, AccessLists) {
  std::filesystem::create_directories(dir / "echo/priv");
  net->areas.count = 1;
  CopyBounded(net->areas.entries[0].directory, "ECHO\\PRIV", 79);
  CopyBounded(net->areas.entries[0].tag, "PRIV", 79);
  auto allowed = [&](const char* caller) {
    CallerRecord(kernel.UserRecord(0)).SetName(caller);
    return AreaAccessAllowed(door->dos(), door->host, net->areas, 0);
  };
  // No list: open to all.
  EXPECT_EQ(allowed("Anyone"), 1);

  WriteFile(dir / "echo/priv/MIRLOW.ACC", "John Doe\r\n\r\nMARY SMITH");
  EXPECT_EQ(allowed("John Doe"), 1);
  EXPECT_EQ(allowed("john doe"), 1);
  EXPECT_EQ(allowed("Mary Smith"), 1);
  EXPECT_EQ(allowed("John"), 0);
  EXPECT_EQ(allowed(""), 0);  // an empty line names nobody

  WriteFile(dir / "echo/priv/MIRLOW.ACC", "");
  EXPECT_EQ(allowed("John Doe"), 0);

  // The tail of an overlong line is not a name of its own.
  WriteFile(dir / "echo/priv/MIRLOW.ACC", std::string(33, 'x') + "Eve\nBob\n");
  EXPECT_EQ(allowed("Eve"), 0);
  EXPECT_EQ(allowed("Bob"), 1);
  // A name of 31 characters, the longest a caller has, with binary noise
  // on other lines.
  std::string longest(31, 'N');
  WriteFile(dir / "echo/priv/MIRLOW.ACC", std::string("\x01\xff\x00zz\n", 6) + longest + "\n");
  EXPECT_EQ(allowed(longest.c_str()), 1);
  EXPECT_EQ(AreaAccessAllowed(door->dos(), door->host, net->areas, 5), 0);  // no such area
}

}  // namespace qwk::test
