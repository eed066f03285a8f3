#include "pointers/high_pointers.h"

#include <filesystem>
#include <functional>

#include "areas/stored_message.h"
#include "areas/test_records.h"
#include "context/door.h"
#include "door_fixture.h"
#include "host/records/email_record.h"
#include "platform/caller_record.h"

namespace qwk::test {

namespace {

std::vector<uint8_t> Email(const char* to, const char* from, const char* subject, uint16_t status) {
  std::vector<uint8_t> e(kEmailSize, 0);
  PutTextField(&e[0], 32, to);
  PutTextField(&e[32], 32, from);
  PutTextField(&e[64], 54, subject);
  EncodeFixed16(&e[122], status);
  PutTextField(&e[124], 8192, "text\r");
  return e;
}

std::string MarkFile(uint16_t mark) {
  StoredMessage m;
  m.replyTo = mark;
  return EncodeStoredMessage(m);
}

// The test's record store with the requests a predicate picks failing, as
// a store on a full or failing disk fails them.
class FailingRecords : public RecordService {
 public:
  explicit FailingRecords(RecordService* store) : store_(store) {}
  void Carry(HostRequest* request) override {
    if (fails && fails(*request)) {
      request->result = 0;
      return;
    }
    store_->Carry(request);
  }
  std::function<bool(const HostRequest&)> fails;

 private:
  RecordService* store_;
};

}  // namespace

class HighPointersTest : public DoorFixture {
 protected:
  void SetUp() override {
    unsetenv("MIRLECHO");
    kernel.records = &records;
    for (const char* d : {"qhigh", "bull"}) std::filesystem::create_directories(dir / d);
    Attach();
    uint8_t* u = kernel.UserRecord(0);
    CallerRecord(u).SetDate(34426);
    CallerRecord(u).SetTime(13 * 128 + 5);
    CallerRecord(u).SetMessageBaseDate(34000);
    CallerRecord(u).SetMessageBaseTime(100);
    CallerRecord(u).SetFilePointer(33000);
    CallerRecord(u).SetHasBulletinFile(true);
    UseStem("JOHNDOE");
  }

  void UseStem(const char* stem) { CallerRecord(kernel.UserRecord(0)).SetStem(stem); }

  // Two networks: Fido with three areas (two subscribed), Empty with none.
  void TwoNetworks() {
    for (const char* d : {"fido/chat", "fido/tech", "fido/swap"}) std::filesystem::create_directories(dir / d);
    WriteFile(dir / "fido/config.dog", "NODE 2:250/12\n");
    WriteFile(dir / "fido/areas.bbs", "O\nfido\\chat CHAT\nfido\\tech TECH\nfido\\swap SWAP\n");
    WriteFile(dir / "fido/chat/mirlow.MSG", MarkFile(42));
    WriteFile(dir / "fido/swap/mirlow.msg", MarkFile(9));
    // tech has no door mark: its subscribed caller gets 0.
    NetworkTable& t = door->networks;
    t.networkCount = 2;
    CopyBounded(t.entries[0].name, "Fido", 79);
    CopyBounded(t.entries[0].directory, "fido\\", 58);
    t.entries[0].areaCount = 3;
    CopyBounded(t.entries[1].name, "Empty", 79);
    CopyBounded(t.entries[1].directory, "empty\\", 58);
    t.entries[1].areaCount = 0;

    std::vector<uint8_t> r(kUserAreaRecordSize, 0);
    auto slot = [&](int i, const char* tag, int16_t lastRead, bool subscribed) {
      PutTextField(&r[i * 40], 40, tag);
      EncodeFixed16(&r[8000 + 2 * i], static_cast<uint16_t>(lastRead));
      r[8400 + i] = subscribed ? 1 : 0;
    };
    slot(0, "tech", 5, true);
    slot(1, "CHAT", 3, true);
    slot(2, "SWAP", 1, false);
    EncodeFixed16(&r[8600], 30000);
    records.AddToPair("fido\\fidousr.dat", "John Doe", r);
  }

  std::vector<uint8_t> FidoRecord() { return records.Pair("fido\\fidousr.dat").at(0).bytes; }
  int16_t LastRead(int slot) { return DecodeSigned16(&FidoRecord()[8000 + 2 * slot]); }

  void ResetAll() {
    HighPointers& p = door->pointers;
    for (uint16_t& f : p.networkFlags) f = 1;
    p.emailFlag = p.publicFlag = p.bulletinFlag = p.filesFlag = 1;
    p.packetTime = 800000000;
    p.messageBaseDay = 34426;
    p.messageBaseTime = 13 * 128 + 5;
  }

  TestRecords records{dir / "board.db", &dos};
};

TEST_F(HighPointersTest, PointerFileLayoutAndDefaults) {
  door->pointers.packetTime = 1234;
  LoadHighPointers(*door);  // no file: defaults from the caller's record
  std::string bytes = ReadFile(dir / "qhigh/johndoe");
  ASSERT_EQ(bytes.size(), 58u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(DecodeSigned32(b), 1234);  // left as it was
  EXPECT_EQ(DecodeFixed16(b + 4), 34000);
  EXPECT_EQ(DecodeFixed16(b + 6), 100);
  EXPECT_EQ(DecodeFixed16(b + 8), 33000);
  EXPECT_EQ(bytes.substr(10), std::string(48, '\0'));

  // A file from a download cut off is read back; a short one leaves the
  // fields beyond its end.
  HighPointers p;
  p.packetTime = -5;
  p.networkFlags[19] = 1;
  p.emailFlag = 2;
  p.filesFlag = 3;
  uint8_t full[58];
  EncodeHighPointers(p, full);
  EXPECT_EQ(DecodeFixed16(full + 48), 1);
  EXPECT_EQ(DecodeFixed16(full + 50), 2);
  EXPECT_EQ(DecodeFixed16(full + 56), 3);
  WriteFile(dir / "qhigh/JOHNDOE", std::string(reinterpret_cast<char*>(full), 52));
  std::filesystem::remove(dir / "qhigh/johndoe");
  door->pointers.filesFlag = 7;
  LoadHighPointers(*door);
  EXPECT_EQ(door->pointers.packetTime, -5);
  EXPECT_EQ(door->pointers.emailFlag, 2);
  EXPECT_EQ(door->pointers.networkFlags[19], 1);
  EXPECT_EQ(door->pointers.filesFlag, 7);

  RemoveHighPointers(*door);
  EXPECT_FALSE(std::filesystem::exists(dir / "qhigh/JOHNDOE"));
  RemoveHighPointers(*door);  // missing: no error
}

TEST_F(HighPointersTest, AStemThatLeavesItsDirectoryNamesNoFile) {
  for (const char* stem : {"..\\escape", "a/b", "C:X", "..", ""}) {
    SCOPED_TRACE(stem);
    UseStem(stem);
    LoadHighPointers(*door);
    SaveHighPointers(*door);
    ResetAll();
    door->pointers.emailFlag = 0;
    SetHighPointers(*door, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.bul"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "qhigh"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "bull"));
}

TEST_F(HighPointersTest, ResetSetsEveryPointer) {
  TwoNetworks();
  records.AddEmail(Email("Ann", "John Doe", "not mine", 1));
  records.AddEmail(Email("john doe", "Ann", "first", 1));
  records.AddEmail(Email("John Doe", "Bob Sender", std::string(50, 's').c_str(), 2));
  records.AddEmail(Email("John Doe", "Carl", "read", 0));
  records.AddEmail(Email("Zed", "John Doe", "after", 1));
  WriteFile(dir / "qhigh/johndoe", std::string(58, '\1'));
  ResetAll();
  SetHighPointers(*door, 0);

  EXPECT_EQ(kernel.shown,
            "Setting Bulletin High Msg Read\r"
            "Setting Email High Msg Read\r"
            "Setting Fido High Msg Read\r"
            "High Message Pointers removed.\r");
  EXPECT_EQ(kernel.notices, std::vector<uint16_t>{22});
  EXPECT_FALSE(std::filesystem::exists(dir / "qhigh/johndoe"));

  // Bulletins: the packet time in the record, the clock in the file.
  const CallerRecord u(kernel.UserRecord(0));
  EXPECT_EQ(u.bulletinTime(), 800000000);
  std::string bul = ReadFile(dir / "bull/johndoe.bul");
  ASSERT_EQ(bul.size(), 64u);
  int64_t first = DecodeSigned32(reinterpret_cast<const uint8_t*>(bul.data()));
  EXPECT_GT(first, kStart - 1);
  EXPECT_LE(first, clock.Now());

  // Email: the caller's mail is read; one notice goes to Bob.
  std::vector<std::string> order;
  std::vector<TestRecords::Record> email = records.Email();
  for (const auto& r : email) {
    order.push_back(r.key + ":" + std::to_string(DecodeFixed16(&r.bytes[122])));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Ann:1", "Bob Sender:1", "john doe:0", "John Doe:0", "John Doe:0",
                                             "Zed:1"}));
  const std::vector<uint8_t>& notice = email[1].bytes;
  ASSERT_EQ(notice.size(), kEmailSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(&notice[0]), "Bob Sender");
  EXPECT_STREQ(reinterpret_cast<const char*>(&notice[32]), "John Doe");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&notice[64])), std::string(40, 's'));
  EXPECT_STREQ(reinterpret_cast<const char*>(&notice[124]), "Your mail to John Doe has been delivered.\r");
  // Dated now: 2 April 1994 is day 34426.
  EXPECT_EQ(DecodeFixed16(&notice[118]), 34426);
  EXPECT_EQ(DecodeFixed16(&notice[120]), 13 * 128 + 18);

  // Echo areas: subscribed areas at their marks, the rest untouched.
  EXPECT_EQ(LastRead(0), 5);   // TECH: no mark file to go by, kept
  EXPECT_EQ(LastRead(1), 42);  // CHAT
  EXPECT_EQ(LastRead(2), 1);   // SWAP: not subscribed
  EXPECT_EQ(DecodeFixed16(&FidoRecord()[8600]), 34426);

  // Message base from the pointers; the file pointer never changes.
  EXPECT_EQ(u.messageBaseDate(), 34426);
  EXPECT_EQ(u.messageBaseTime(), 13 * 128 + 5);
  EXPECT_EQ(u.filePointer(), 33000);
}

TEST_F(HighPointersTest, ResetTakesTheHigherOfBothMarksAndKeepsAnAreaWithoutEither) {
  struct Case {
    const char* name;
    int doorMark;       // -1: no mirlow.msg, -2: a short one
    int processorMark;  // -1: no 1.msg, -2: a short one
    int16_t lastRead;   // CHAT's, which stood at 3
  } cases[] = {
      {"door mark only", 42, -1, 42},
      {"tossed mail above a stale door mark", 4, 11, 11},
      {"processor mark only", -1, 7, 7},
      {"door mark above the processor's", 20, 3, 20},
      {"neither", -1, -1, 3},
      {"both short", -2, -2, 3},
      {"a short door mark", -2, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "fido");
    TwoNetworks();
    std::filesystem::remove(dir / "fido/chat/mirlow.MSG");
    auto put = [&](const char* name, int mark) {
      if (mark == -2) WriteFile(dir / ("fido/chat/" + std::string(name)), std::string(100, 'x'));
      if (mark >= 0) WriteFile(dir / ("fido/chat/" + std::string(name)), MarkFile(static_cast<uint16_t>(mark)));
    };
    put("mirlow.msg", c.doorMark);
    put("1.msg", c.processorMark);
    std::string doorBefore = ReadFile(dir / "fido/chat/mirlow.msg");
    std::string processorBefore = ReadFile(dir / "fido/chat/1.msg");
    kernel.shown.clear();
    door->pointers = HighPointers{};
    door->pointers.networkFlags[0] = 1;
    SetHighPointers(*door, 0);
    EXPECT_EQ(LastRead(1), c.lastRead);
    EXPECT_EQ(LastRead(0), 5);  // TECH has no marks at all
    // Read only: nothing made, nothing rewritten, nothing to report.
    EXPECT_EQ(std::filesystem::exists(dir / "fido/chat/mirlow.msg"), c.doorMark != -1);
    EXPECT_EQ(std::filesystem::exists(dir / "fido/chat/1.msg"), c.processorMark != -1);
    EXPECT_EQ(ReadFile(dir / "fido/chat/mirlow.msg"), doorBefore);
    EXPECT_EQ(ReadFile(dir / "fido/chat/1.msg"), processorBefore);
    EXPECT_EQ(kernel.shown, "Setting Fido High Msg Read\rHigh Message Pointers removed.\r");
  }
}

TEST_F(HighPointersTest, OnlyTheKindsAskedForAreSet) {
  CallerRecord(kernel.UserRecord(0)).SetHasBulletinFile(false);
  records.AddEmail(Email("John Doe", "Ann", "new", 1));
  HighPointers& p = door->pointers;
  p.bulletinFlag = 1;
  p.packetTime = 777;
  SetHighPointers(*door, 0);
  // No bulletin file without the text at offset 508, but the time is set.
  EXPECT_EQ(CallerRecord(kernel.UserRecord(0)).bulletinTime(), 777);
  EXPECT_FALSE(std::filesystem::exists(dir / "bull/johndoe.bul"));
  EXPECT_EQ(DecodeFixed16(&records.Email().at(0).bytes[122]), 1);
  EXPECT_EQ(CallerRecord(kernel.UserRecord(0)).messageBaseDate(), 34000);

  kernel.shown.clear();
  p.bulletinFlag = 2;  // only 1 counts
  p.packetTime = 888;
  SetHighPointers(*door, 0);
  EXPECT_EQ(kernel.shown, "High Message Pointers removed.\r");
  EXPECT_EQ(CallerRecord(kernel.UserRecord(0)).bulletinTime(), 777);
}

TEST_F(HighPointersTest, AResetMakesNoRecordForACallerWithoutOne) {
  TwoNetworks();
  CallerRecord(kernel.UserRecord(0)).SetName("Mary Smith");
  ResetAll();
  SetHighPointers(*door, 0);
  EXPECT_NE(kernel.shown.find("Setting Fido High Msg Read\r"), std::string::npos);
  EXPECT_EQ(records.Pair("fido\\fidousr.dat").size(), 1u);  // John's only
}

TEST_F(HighPointersTest, AfterADownloadEachNetworkStoresTheRecordItsCollectionAdvanced) {
  TwoNetworks();
  NetworkTable& t = door->networks;
  t.networkCount = 3;
  CopyBounded(t.entries[2].name, "Third", 79);
  CopyBounded(t.entries[2].directory, "third\\", 58);
  t.entries[2].areaCount = 1;

  // The collection of Fido advanced CHAT to 40 and kept the record; then
  // Third was loaded (and advanced) but not kept; the loaded record now holds
  // something else entirely.
  CopyBounded(net->directory, "fido\\", 58);
  ASSERT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
  net->userAreas.SetLastRead(1, 40);
  KeepCollectedAreas(*door, 0, net->userAreas);
  std::memset(net->userAreas.bytes, 0x77, sizeof(net->userAreas.bytes));

  HighPointers& p = door->pointers;
  p = HighPointers{};
  p.networkFlags[0] = p.networkFlags[2] = 1;
  SetHighPointers(*door, 1);
  // Third's pointers are not stored, so the caller is not told they were.
  EXPECT_EQ(kernel.shown,
            "Setting Fido High Msg Read\r"
            "High Message Pointers removed.\r");
  EXPECT_EQ(LastRead(1), 40);  // not the mark: mode 1 stores what was collected
  EXPECT_EQ(LastRead(0), 5);
  EXPECT_FALSE(records.HasPair("third\\fidousr.dat"));
  EXPECT_FALSE(door->collectedAreas.kept[0]);  // forgotten once stored

  // A declined download forgets what was kept: nothing is stored later.
  net->userAreas.SetLastRead(1, 90);
  KeepCollectedAreas(*door, 0, net->userAreas);
  ForgetCollectedAreas(*door);
  kernel.shown.clear();
  SetHighPointers(*door, 1);
  EXPECT_EQ(LastRead(1), 40);
}

TEST_F(HighPointersTest, AfterADownloadOnlyTheCollectedEmailIsMarkedRead) {
  struct Case {
    const char* name;
    std::vector<int> collected;  // indexes into the caller's mail below
    std::string statuses;        // of the caller's mail afterwards
  } cases[] = {
      {"both collected", {0, 1}, "002"},
      {"the first only", {0}, "012"},
      {"none", {}, "112"},
      {"collected in another order", {1, 0}, "102"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row a caller of its own, on one email file.
    std::string caller = "Caller " + std::to_string(&c - cases);
    CallerRecord(kernel.UserRecord(0)).SetName(caller.c_str());
    std::vector<std::vector<uint8_t>> mine = {Email(caller.c_str(), "Ann", "a", 1),
                                              Email(caller.c_str(), "Bea", "b", 1),
                                              Email(caller.c_str(), "Cid", "came later", 2)};
    for (const auto& e : mine) records.AddEmail(e);
    size_t before = records.Email().size();
    door->collectedEmail.Clear();
    for (int i : c.collected) door->collectedEmail.Remember(mine[i].data());
    door->pointers = HighPointers{};
    door->pointers.emailFlag = 1;
    SetHighPointers(*door, 1);
    std::string statuses;
    for (const auto& r : records.Email()) {
      if (r.key == caller) statuses += static_cast<char>('0' + DecodeFixed16(&r.bytes[122]));
    }
    EXPECT_EQ(statuses, c.statuses);
    // Cid's letter was not collected: no notice for it yet.
    EXPECT_EQ(records.Email().size(), before);
  }
}

// A pointer the store cannot write stays where it was, and the caller is
// told so instead of being told it was set; a record the store failed to
// update is never stored a second time beside it.
TEST_F(HighPointersTest, APointerTheStoreCannotWriteIsSaidSoAndNotDoubled) {
  struct Case {
    const char* name;
    std::function<bool(const HostRequest&)> fails;
    const char* shown;
    int16_t chatLastRead;  // the Fido record's, after
    std::string statuses;  // of the caller's mail, after
  } cases[] = {
      {"the network record's update",
       [](const HostRequest& r) { return r.op == OpUpdate && r.file != kEmail; },
       "Setting Email High Msg Read\r"
       "Your Fido pointers could not be stored; its messages come again next time.\r"
       "High Message Pointers removed.\r",
       3, "00"},
      {"every write of the network record",
       [](const HostRequest& r) { return (r.op == OpUpdate || r.op == OpInsert) && r.file != kEmail; },
       "Setting Email High Msg Read\r"
       "Your Fido pointers could not be stored; its messages come again next time.\r"
       "High Message Pointers removed.\r",
       3, "00"},
      {"the email's updates",
       [](const HostRequest& r) { return r.op == OpUpdate && r.file == kEmail; },
       "Some email could not be marked read; it comes again next time.\r"
       "Setting Fido High Msg Read\r"
       "High Message Pointers removed.\r",
       40, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "board.db");
    std::filesystem::remove_all(dir / "fido");
    TestRecords fresh{dir / "board.db", &dos};
    FailingRecords failing(&fresh);
    kernel.records = &failing;
    TwoNetworks();
    // (TwoNetworks stores through `records`, the same database.)
    fresh.AddEmail(Email("John Doe", "Ann", "a", 1));
    fresh.AddEmail(Email("John Doe", "Bea", "b", 2));
    door->collectedEmail.Clear();
    for (const auto& r : fresh.Email()) door->collectedEmail.Remember(r.bytes.data());
    size_t emailBefore = fresh.Email().size();
    CopyBounded(net->directory, "fido\\", 58);
    ASSERT_TRUE(LoadUserAreas(door->host, net->directory, &net->userAreas).ok());
    net->userAreas.SetLastRead(1, 40);
    KeepCollectedAreas(*door, 0, net->userAreas);

    HighPointers& p = door->pointers;
    p = HighPointers{};
    p.networkFlags[0] = 1;
    p.emailFlag = 1;
    kernel.shown.clear();
    failing.fails = c.fails;
    SetHighPointers(*door, 1);
    failing.fails = nullptr;

    EXPECT_EQ(kernel.shown, c.shown);
    ASSERT_EQ(fresh.Pair("fido\\fidousr.dat").size(), 1u);
    EXPECT_EQ(LastRead(1), c.chatLastRead);
    std::string statuses;
    for (const auto& r : fresh.Email()) {
      if (r.key == "John Doe") statuses += static_cast<char>('0' + DecodeFixed16(&r.bytes[122]));
    }
    EXPECT_EQ(statuses, c.statuses);
    // Bea hears of the delivery only when her letter was marked read.
    EXPECT_EQ(fresh.Email().size(), emailBefore + (c.statuses == "00" ? 1 : 0));
  }
  kernel.records = &records;
}

}  // namespace qwk::test
