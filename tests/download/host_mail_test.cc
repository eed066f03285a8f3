// The host's email, conference messages, placeholder, bulletins and
// new-file list in the packet, read from a real record store.
#include "download/host_mail.h"

#include <utime.h>

#include "areas/test_records.h"
#include "download/bulletins.h"
#include "download/download_fixture.h"
#include "download/new_files.h"
#include "download/packet_members.h"
#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "host/records/file_record.h"
#include "platform/caller_record.h"

namespace qwk::test {

// Tests fill a real record store with email, conversations or file records, run one collector and
// compare what it leaves behind. Mail-type collectors go through Run, which opens the messages
// file, writes the producer block, collects and parses the bytes back into headers and bodies, so
// records, masks and pointers must be set before it. Bulletin and new-file collectors are called
// directly on the door and judged by the files in dir and by the packet's member list. The
// kernel's shown text and the door's packet state are checked as side results.
class HostMailTest : public DownloadFixture {
 protected:
  HostMailTest() : records(dir / "board.db", &dos) {
    kernel.records = &records;
    uint8_t* u = kernel.UserRecord(0);
    CallerRecord(u).SetDate(34426);
    // Times are packed as hour * 128 + minute, so this is 13:05, the time the placeholder message
    // is expected to carry.
    CallerRecord(u).SetTime(13 * 128 + 5);
    kernel.SetConference(0, "General");
    kernel.SetConference(1, "Programming");
    kernel.SetConference(2, "Hidden");
    // Bits 0 and 1 open conferences 0 and 1; conference 2 exists but stays closed to this caller.
    CallerRecord(u).SetAccessMask(0x3);
  }

  void Mail(const char* to, const char* from, const char* subject, uint16_t status, const char* text) {
    Email e;
    e.to = to;
    e.from = from;
    e.subject = subject;
    e.status = status;
    e.date = 34420;
    e.time = 9 * 128 + 30;
    e.text = text;
    // A fatal assertion needs a function returning void, and its failure leaves this helper, not
    // the test that called it.
    ASSERT_TRUE(records.Insert(kEmail, EncodeEmail(e)));
  }
  MessageEntry Entry(const char* author, uint16_t day, uint16_t time, const char* text, bool anonymous = false) {
    MessageEntry m;
    m.author = author;
    m.anonymous = anonymous;
    m.date = day;
    m.time = time;
    // A null text writes nothing and stores a position no test text was written at, which is how a
    // message with a missing text is made.
    m.textPosition = text ? records.WriteText(text) : 999999;
    return m;
  }
  void Post(uint16_t conference, uint16_t number, const char* subject, std::vector<MessageEntry> entries) {
    Conversation c;
    c.conference = conference;
    c.number = number;
    c.subject = subject;
    c.entries = std::move(entries);
    // The conversation takes its date and time from its last entry, so entries must be in time
    // order and not empty: back() on an empty vector is undefined. It reads c.entries because the
    // parameter has just been moved from.
    c.date = c.entries.back().date;
    c.time = c.entries.back().time;
    ASSERT_TRUE(records.Insert(kMessageBase, EncodeConversation(c)));
  }
  template <typename F>
  std::vector<ReadMessage> Run(F collect) {
    OpenMessages();
    WriteProducerBlock(messages);
    collect(*door, messages);
    return ReadMessages(MessagesBytes());
  }

  TestRecords records;
};

// The addressee matches in any letter case, and status decides what is new: 0 is passed over,
// while 1 and 2 are collected.
TEST_F(HostMailTest, EmailOfTheCallerThatIsNew) {
  Mail("John Doe", "Ann", "read already", 0, "old\r");
  Mail("JOHN DOE", "Bob", "new", 1, "Hello John\rBye\r");
  Mail("john doe", "Carol", "new, notice wanted", 2, "Hi\r");
  Mail("Zed", "Ann", "not for the caller", 1, "x\r");
  std::vector<ReadMessage> m = Run(CollectEmail);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].header.status, '+');
  EXPECT_STREQ(m[0].header.number, "0      ");
  EXPECT_STREQ(m[0].header.from, "BOB                      ");
  EXPECT_STREQ(m[0].header.to, "JOHN DOE                 ");
  EXPECT_EQ(m[0].header.conference, 0);
  EXPECT_STREQ(m[0].header.time, "09:30");
  EXPECT_EQ(BodyText(m[0].body), "Private Email|Hello John|Bye||");
  EXPECT_STREQ(m[1].header.subject, "new, notice wanted       ");
  EXPECT_EQ(ReadIndex(ReadFile(dir / "qwk/000.ndx")).size(), 2u);
  // Both messages are addressed to the caller, so each is indexed personally as well as in
  // conference 0.
  EXPECT_EQ(ReadIndex(ReadFile(dir / "qwk/personal.ndx")).size(), 2u);
  EXPECT_EQ(kernel.shown, "Collecting New Email\r2 New Email Records retrieved.\r");
  EXPECT_TRUE(door->packet.anythingNew);
  // The host's records stay as they were.
  auto stored = records.Email();
  for (const auto& r : stored) {
    // The exact-case key picks Bob's message, inserted with status 1; the other two spellings of
    // the name carry 0 and 2. Collecting must not mark it as read.
    if (std::string(r.key) == "JOHN DOE") {
      EXPECT_EQ(DecodeFixed16(&r.bytes[kEmailStatus]), 1);
    }
  }
}

TEST_F(HostMailTest, ConferenceMessagesSinceThePointer) {
  // The pointer is a day and a time, compared day first and with equality counting as new: (100,
  // 500) is collected, (100, 499) is not.
  door->pointers.messageBaseDay = 100;
  door->pointers.messageBaseTime = 500;
  // One new response brings the original along although day 90 is before the pointer, while the
  // response of day 99 is left out. The new one keeps its place in the conversation and is
  // numbered 2, not 1.
  Post(0, 1, "Old with a new response",
       {Entry("Sysop", 90, 10, "original\r"), Entry("Ann", 99, 0, "older reply\r"), Entry("Bob", 100, 700, "new reply\r")});
  Post(0, 2, "Exactly at the pointer", {Entry("Carol", 100, 500, "at T\r")});
  Post(1, 1, "Anonymous", {Entry("Secret Person", 101, 10, "who?\r", true)});
  Post(0, 3, "Too old", {Entry("Dan", 100, 499, "old\r")});
  Post(2, 1, "Not readable", {Entry("Eve", 200, 1, "x\r")});
  Post(5, 1, "No such conference", {Entry("Eve", 200, 1, "x\r")});
  std::vector<ReadMessage> m = Run(CollectPublic);
  ASSERT_EQ(m.size(), 4u);
  struct Want {
    const char* number;
    const char* reference;
    const char* from;
    uint16_t conference;
    const char* body;
  } want[] = {
      {"1      ", "0       ", "SYSOP                    ", 1, "Message 1 Response 0|original||"},
      {"1      ", "2       ", "BOB                      ", 1, "Message 1 Response 2|new reply||"},
      {"2      ", "0       ", "CAROL                    ", 1, "Message 2 Response 0|at T||"},
      {"1      ", "0       ", "ANONYMOUS                ", 2, "Message 1 Response 0|who?||"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i].header.status, ' ');
    EXPECT_STREQ(m[i].header.number, want[i].number);
    EXPECT_STREQ(m[i].header.reference, want[i].reference);
    EXPECT_STREQ(m[i].header.from, want[i].from);
    EXPECT_STREQ(m[i].header.to, "ALL                      ");
    EXPECT_EQ(m[i].header.conference, want[i].conference);
    EXPECT_EQ(BodyText(m[i].body), want[i].body);
  }
  // Just past the latest message collected.
  EXPECT_EQ(door->pointers.messageBaseDay, 101);
  // The latest collected entry is (101, 10). As an equal time counts as new, the pointer moves on
  // to 11 so that the entry is not fetched again. The unreadable messages of day 200 must not move
  // it.
  EXPECT_EQ(door->pointers.messageBaseTime, 11);
  EXPECT_EQ(kernel.shown, "Collecting New Messages\r4 New Message Base Records retrieved.\r");
}

TEST_F(HostMailTest, ExcludedConferenceGetsNothing) {
  // Bit 0 takes conference 0 away although the access mask still grants it. The next test collects
  // a message of the same date with the same pointers, so the mask alone keeps this one out.
  CallerRecord(kernel.UserRecord(0)).SetExcludeMask(0x1);
  Post(0, 1, "Excluded", {Entry("Sysop", 90, 10, "x\r")});
  EXPECT_TRUE(Run(CollectPublic).empty());
}

TEST_F(HostMailTest, AMissingTextGivesAnEmptyBodyNotThePreviousOne) {
  // The message with a text comes first so that a text left over from it would show up in the
  // second body.
  Post(0, 1, "Has text", {Entry("Sysop", 90, 10, "the first text\r")});
  Post(0, 2, "No text", {Entry("Sysop", 91, 10, nullptr)});
  std::vector<ReadMessage> m = Run(CollectPublic);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(BodyText(m[1].body), "Message 2 Response 0||");
}

TEST_F(HostMailTest, ARecordClaimingMoreThan99ResponsesYieldsItsEntries) {
  std::vector<MessageEntry> entries;
  // One original and 99 responses, with times 0 to 99.
  for (int i = 0; i < 100; ++i) entries.push_back(Entry("A", 90, static_cast<uint16_t>(i), "t\r"));
  Conversation c;
  c.conference = 0;
  c.number = 1;
  c.subject = "Busy";
  c.entries = entries;
  c.date = 90;
  c.time = 99;
  std::vector<uint8_t> bytes = EncodeConversation(c);
  // The count is overwritten after encoding, which is why this test doesn't use Post. The record
  // claims 4000 responses but holds 100 entries, and reading must stop at those.
  EncodeFixed16(&bytes[kConvResponses], 4000);
  ASSERT_TRUE(records.Insert(kMessageBase, bytes));
  EXPECT_EQ(Run(CollectPublic).size(), 100u);
}

TEST_F(HostMailTest, Placeholder) {
  std::vector<ReadMessage> m = Run(WritePlaceholder);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].header.status, '+');
  EXPECT_STREQ(m[0].header.number, "1      ");
  EXPECT_STREQ(m[0].header.to, "ALL                      ");
  EXPECT_STREQ(m[0].header.from, "JOHN DOE                 ");
  EXPECT_STREQ(m[0].header.subject, "QWK Mail Reader          ");
  EXPECT_STREQ(m[0].header.time, "13:05");
  EXPECT_EQ(m[0].header.conference, 0);
  EXPECT_EQ(BodyText(m[0].body), "No new regular Mirlow messages.||");
  EXPECT_EQ(ReadIndex(ReadFile(dir / "qwk/000.ndx")).size(), 1u);
  // The placeholder is indexed in conference 0 but not personally, and it doesn't count as
  // something new in the packet.
  EXPECT_FALSE(std::filesystem::exists(dir / "qwk/personal.ndx"));
  EXPECT_FALSE(door->packet.anythingNew);
}

TEST_F(HostMailTest, BulletinsNewerThanTheCallersTimes) {
  for (int k : {1, 2, 5}) WriteFile(dir / ("bulletin." + std::to_string(k)), "Bulletin " + std::to_string(k) + "\r\n");
  // Exact stamps: a time computed from two clocks read one after the other
  // can land a second off.
  auto stamp = [&](int k, int64_t t) {
    struct utimbuf times = {static_cast<time_t>(t), static_cast<time_t>(t)};
    ASSERT_EQ(utime((dir / ("bulletin." + std::to_string(k))).c_str(), &times), 0);
  };
  stamp(1, 1000);
  stamp(2, 2000);
  stamp(5, 3000);
  uint8_t* u = kernel.UserRecord(0);
  // Of the stamps 1000, 2000 and 3000, the last two are later than 1500. Bulletin k is packed with
  // the extension k - 1, so 2 and 5 become BLT-0.1 and BLT-0.4.
  CallerRecord(u).SetBulletinTime(1500);
  // No pointer file: every bulletin is judged by the record's time.
  EXPECT_TRUE(CollectBulletins(*door).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "BLT-0.0") || std::filesystem::exists(dir / "blt-0.0"));
  EXPECT_EQ(ReadFile(dir / "blt-0.1"), "Bulletin 2\r\n");
  EXPECT_EQ(ReadFile(dir / "blt-0.4"), "Bulletin 5\r\n");
  ASSERT_EQ(door->members.count, 2);
  EXPECT_STREQ(door->members.names[0], "BLT-0.1");
  EXPECT_EQ(kernel.shown, "Collecting New Bulletins\r2 New Bulletins retrieved.\r");

  // The pointer file's times come first; bulletin 5's equal time is not new.
  CallerRecord(u).SetHasBulletinFile(true);
  uint8_t times[16 * 4] = {};
  EncodeFixed32(times + 0, 0);
  // Bulletin k has its four-byte time at offset (k - 1) * 4. Bulletin 1 gets 0 and is new at 1000,
  // though the record's 1500 would have held it back; bulletin 2 equals its 2000 and is not.
  EncodeFixed32(times + 4, 2000);
  EncodeFixed32(times + 16, 3000);
  // The length is given explicitly because the data starts with zero bytes, at which a plain C
  // string would end.
  WriteFile(dir / "bull/johndoe.bul", std::string(reinterpret_cast<char*>(times), 20));  // 5 whole times
  // Members of the first run would otherwise be counted with those of the second.
  ClearPacketMembers(*door);
  kernel.shown.clear();
  EXPECT_TRUE(CollectBulletins(*door).ok());
  ASSERT_EQ(door->members.count, 1);
  EXPECT_STREQ(door->members.names[0], "BLT-0.0");
}

TEST_F(HostMailTest, ABulletinThatCannotBeCopiedIsSkippedWithAMessage) {
  WriteFile(dir / "bulletin.3", "three\r\n");
  // A directory already holding the name makes creating the file fail. The collector still returns
  // ok, so one bad bulletin doesn't end the download.
  std::filesystem::create_directories(dir / "blt-0.2");  // the copy cannot be created
  EXPECT_TRUE(CollectBulletins(*door).ok());
  EXPECT_EQ(door->members.count, 0);
  EXPECT_FALSE(door->packet.anythingNew);
  EXPECT_NE(kernel.shown.find("Cannot create BLT-0.2, bulletin 3 skipped\r"), std::string::npos);
  EXPECT_NE(kernel.shown.find("0 New Bulletins retrieved.\r"), std::string::npos);
}

TEST_F(HostMailTest, NewFilesTheCallerMaySee) {
  auto add = [&](uint8_t library, const char* name, uint32_t size, uint16_t date, const char* description) {
    FileRecord f;
    f.library = library;
    f.name = name;
    f.size = size;
    f.date = date;
    f.description = description;
    ASSERT_TRUE(records.Insert(kFileList, EncodeFileRecord(f)));
  };
  // Bit 0 opens library 0, so hidden.zip in library 1 stays out although its date is new.
  CallerRecord(kernel.UserRecord(0)).SetLibraryMask(0x1);
  door->pointers.filesDay = 500;
  // A file dated on the pointer's day counts as new, and day 499 doesn't. In the list the name is
  // in capitals, library 0 is shown as 1 and each description line ends in CR LF.
  add(0, "qwkdoor.zip", 48213, 500, "The door\rwith docs");
  add(0, "old.zip", 1, 499, "old");
  add(1, "hidden.zip", 2, 600, "not for the caller");
  EXPECT_TRUE(CollectNewFiles(*door).ok());
  EXPECT_EQ(ReadFile(dir / "newfiles.dat"),
            "QWKDOOR.ZIP       Lib=1, Size=48213\r\nThe door\r\nwith docs\r\n\r\n");
  ASSERT_EQ(door->members.count, 1);
  EXPECT_STREQ(door->members.names[0], "newfiles.dat");
  EXPECT_EQ(kernel.shown, "Collecting list of new files\r1 new files found.\r");

  // Nothing new: no file, no member.
  std::filesystem::remove(dir / "newfiles.dat");
  ClearPacketMembers(*door);
  // Day 700 is later than every record added, including the hidden one of day 600.
  door->pointers.filesDay = 700;
  EXPECT_TRUE(CollectNewFiles(*door).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "newfiles.dat"));
  EXPECT_EQ(door->members.count, 0);

  // A list that cannot be created is skipped.
  door->pointers.filesDay = 0;
  std::filesystem::create_directories(dir / "newfiles.dat");
  kernel.shown.clear();
  EXPECT_TRUE(CollectNewFiles(*door).ok());
  EXPECT_EQ(door->members.count, 0);
  EXPECT_NE(kernel.shown.find("Cannot create NEWFILES.DAT"), std::string::npos);
}

}  // namespace qwk::test
