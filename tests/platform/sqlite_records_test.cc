// The record-file service on SQLite: every operation's semantics on a
// temporary store, named pairs, damaged and missing stores, and several
// processes working on one store at once.
#include "platform/sqlite_records.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "small_disk.h"
#include "platform/records.h"
#include "host/records/email_record.h"
#include "host/records/file_record.h"

namespace qwk::test {

namespace {

// The images built for the message base and the buffers they are read into both have this length,
// so a read returns a whole record and two vectors can be compared directly.
constexpr uint16_t kConversationSize = 4070;
// The record length of a named pair. It is passed when the pair is opened or created, and again
// with each read and store on its handle.
constexpr uint16_t kUserAreaSize = 8602;

// The key block a request carries, seen from the caller's side. The first four bytes hold a text's
// position, a 16-bit word follows at byte 4, and the key text starts at kKeyTextOffset. The
// service both reads and writes this block: after a successful read it holds the key of the record
// found, which the tests check through Text().
struct Key {
  uint8_t bytes[kKeyBlockSize] = {};
  explicit Key(const std::string& text = "", uint16_t word = 0) { Set(text, word); }
  // Leaves the first four bytes alone, so a new block has position 0 until OpWriteText fills it in
  // or a test encodes one there.
  void Set(const std::string& text, uint16_t word = 0) {
    EncodeFixed16(bytes + 4, word);
    PutTextField(bytes + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, text.c_str());
  }
  std::string Text() const {
    // Room for 80 characters of key text and the closing NUL.
    char out[81];
    GetTextField(bytes + kKeyTextOffset, 80, out, sizeof(out));
    return out;
  }
  // Meaningful after OpWriteText, which puts the stored text's position here. The same four bytes
  // are what OpReadText looks up.
  uint32_t Position() const { return DecodeFixed32(bytes); }
};

// Builds an email image with the addressee at byte 0, the sender at 32, the subject at 64, the
// 16-bit status at 122 and the text from 124 on. The tests read status 0 as "already read". What
// isn't set stays zero, and this matters to the stored size: with a ten-character text the last
// byte that isn't zero is at 133.
std::vector<uint8_t> EmailRecord(const std::string& to, const std::string& from, uint16_t status,
                                 const std::string& text = "") {
  std::vector<uint8_t> r(kEmailSize, 0);
  PutTextField(&r[0], 32, to.c_str());
  PutTextField(&r[32], 32, from.c_str());
  PutTextField(&r[64], 54, "subject");
  EncodeFixed16(&r[122], status);
  PutTextField(&r[124], 8192, text.c_str());
  return r;
}

// Builds a message base image with the conference at byte 0, the number at 2 and the subject at 8.
// The service makes the key from the first two: conference 3 and number 42 give "m00300042", three
// digits and then five.
std::vector<uint8_t> ConversationRecord(uint16_t conference, uint16_t number, const std::string& subject) {
  std::vector<uint8_t> r(kConversationSize, 0);
  EncodeFixed16(&r[0], conference);
  EncodeFixed16(&r[2], number);
  PutTextField(&r[8], 60, subject.c_str());
  return r;
}

// Reads a fixed-width text field back out of an image. The widest field asked for here is 100
// bytes, so the 256-byte buffer holds it with its NUL; a wider one needs a larger buffer.
std::string Text(const std::vector<uint8_t>& r, size_t offset, size_t width) {
  char out[256];
  GetTextField(&r[offset], width, out, sizeof(out));
  return out;
}

// One connection to the service, as one running door would have it. Cursors, pair handles and an
// open batch belong to the object, so the tests make a second Records on the same file to play
// another door, and destroy one to play a door that has gone.
class Records {
 public:
  Records(const std::string& db, Dos* dos) : service(OpenRecordService(db, dos)) {}

  // Packs the arguments into a HostRequest, has the service carry it out and hands back its
  // result: 1 for success on records and texts, a handle for a successful open. The record and key
  // pointers go in as they are, so the service writes straight into the caller's buffers.
  int16_t Do(uint16_t op, int16_t file, void* record, uint16_t length, void* key, uint16_t mode = 0) {
    HostRequest r;
    r.op = op;
    r.file = file;
    r.record = record;
    // The request points at this member and not at the argument, so that what the service leaves
    // in the length word can still be looked at after the call. ReadNote depends on that.
    lengthWord = length;
    r.length = &lengthWord;
    r.key = key;
    r.mode = mode;
    // Neither 1 nor 0, so a request that comes back without a result is not taken for a success or
    // for a plain failure.
    r.result = 12345;
    service->Carry(&r);
    return r.result;
  }
  // Takes the record and the key by value, because the request needs writable memory and the
  // caller's image must stay usable for comparison. An empty key will do for the board's own
  // files, whose key comes from the record itself; a named pair needs the key given.
  int16_t Insert(int16_t file, std::vector<uint8_t> record, Key key = Key()) {
    return Do(OpInsert, file, record.data(), static_cast<uint16_t>(record.size()), key.bytes);
  }
  // An open request uses the fields in another way: the index name travels as the record, the data
  // name as the key, and the file is -1 since there is no handle yet. The result is the new
  // handle, or a negative number on failure. The casts are there because the request's fields are
  // not const.
  int16_t Open(const char* index, const char* data, bool create, uint16_t length = kUserAreaSize) {
    return Do(create ? OpCreate : OpOpen, -1, const_cast<char*>(index), length, const_cast<char*>(data), 1);
  }

  std::unique_ptr<RecordService> service;
  // Holds the length of the last request made through Do. It is overwritten by the next one, so
  // look at it before making another call.
  uint16_t lengthWord = 0;
};

// A fresh store in its own temporary directory for each test. The members depend on one another in
// the order they are declared: dos is built from the directory's path and records from both. Being
// destroyed in reverse, the service closes its databases before the DOS layer and the directory
// go.
class SqliteRecordsTest : public ::testing::Test {
 protected:
  SqliteRecordsTest() : dos(LinuxPath(dir.path())), records(dir / "board.db", &dos) {}
  TempDir dir;
  PosixDos dos;
  Records records;
  // Filled with 0xEE so that bytes a request did not write can be told from zeros it did write.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kEmailSize, 0xEE);
};

}  // namespace

TEST_F(SqliteRecordsTest, EmailIsKeptByAddresseeWithoutRegardToCaseInArrivalOrder) {
  // The arrival order is deliberately not the key order: sorted, Adam comes first, then the three
  // spellings of John Doe as one key, then Zed.
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Zed Last", "a", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("JOHN DOE", "first", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Adam First", "b", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("john doe", "second", 2)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("John Doe", "third", 0)), 1);

  // OpReadKey: the first record of the key, whatever the case of either.
  Key key("jOhN dOe", kEmailSize);
  ASSERT_EQ(records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "first");
  // OpReadNext: the same key's records in arrival order, then the next key.
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "second");
  EXPECT_EQ(key.Text(), "john doe");  // the record's key is in the key block
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "third");
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  // The walk does not stop at the end of a key. After John Doe's third record it goes on to Zed,
  // so a caller who wants one addressee's mail has to compare the name itself.
  EXPECT_EQ(Text(buffer, 0, 32), "Zed Last");
  EXPECT_EQ(key.Text(), "Zed Last");
  // The end of the file: a failure, and it stays the end.
  std::vector<uint8_t> before = buffer;
  EXPECT_NE(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_NE(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(buffer, before);  // a failed read leaves the buffer as it was

  // OpReadFirst: the first record in key order.
  Key any;
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, any.bytes), 1);
  EXPECT_EQ(Text(buffer, 0, 32), "Adam First");
  EXPECT_EQ(any.Text(), "Adam First");
}

TEST_F(SqliteRecordsTest, ReadKeyOfAMissingKeyFailsAndReadNextThenFailsToo) {
  // There is a record in the file, so the failing OpReadNext below shows that a failed OpReadKey
  // leaves no position to go on from, and not merely that the file is empty.
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Ann", "x", 1)), 1);
  Key key("Nobody");
  EXPECT_EQ(records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes), 0);
  EXPECT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kEmailSize, 0xEE));
}

TEST_F(SqliteRecordsTest, EmptyFilesHaveNoFirstRecord) {
  Key key;
  for (int16_t file : {kFileList, kMessageBase, kEmail}) {
    EXPECT_EQ(records.Do(OpReadFirst, file, buffer.data(), kEmailSize, key.bytes), 0) << file;
    EXPECT_EQ(records.Do(OpReadNext, file, buffer.data(), kEmailSize, key.bytes), 0) << file;
  }
}

TEST_F(SqliteRecordsTest, RecordsAreExactByteImages) {
  std::vector<uint8_t> image(kEmailSize);
  // The pattern runs through all byte values, with zeros in the middle of the record too: byte 219
  // is 219 * 7 + 3 = 1536, which is 0 in eight bits. A store that took the image for text would
  // cut it there.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  image[0] = 'Q';
  image[5] = 0;  // the addressee is "Q...." up to the NUL; every other byte is kept too
  ASSERT_EQ(records.Insert(kEmail, image), 1);
  Key key;
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(buffer, image);
  // A larger capacity is zeroed beyond the record; a smaller one gets a prefix.
  std::vector<uint8_t> big(9000, 0xEE);
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, big.data(), 9000, key.bytes), 1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), big.begin()));
  EXPECT_EQ(std::count(big.begin() + kEmailSize, big.end(), 0), 9000 - kEmailSize);
  // The first 200 bytes are the capacity offered, and the 100 bytes of 0x55 behind them are a
  // guard that would show a write past it.
  std::vector<uint8_t> small(200, 0xEE);
  small.resize(300, 0x55);
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, small.data(), 200, key.bytes), 1);
  EXPECT_TRUE(std::equal(small.begin(), small.begin() + 200, image.begin()));
  EXPECT_EQ(small[200], 0x55);  // never beyond the capacity
  EXPECT_EQ(records.lengthWord, 200);  // the length word is not written back

  // The bytes as stored in the database: the image itself.
  sqlite3* db = nullptr;
  // A second connection, made directly with SQLite, so that the stored form is checked without the
  // service's own reading code in between.
  ASSERT_EQ(sqlite3_open((dir / "board.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, image FROM email", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The key column holds the addressee up to its NUL: 'Q' and the four pattern bytes after it,
  // five in all. They are control characters, and they are stored as they are.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
            std::string(reinterpret_cast<const char*>(image.data()), 5));
  // The full size is stored because this image does not end in zeros. Records that do are stored
  // shorter, which a later test checks.
  ASSERT_EQ(sqlite3_column_bytes(s, 1), kEmailSize);
  EXPECT_EQ(std::memcmp(sqlite3_column_blob(s, 1), image.data(), kEmailSize), 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(SqliteRecordsTest, UpdateRewritesTheRecordTheLastReadReturned) {
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "one", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "two", 2)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "three", 1)), 1);
  // The door's loop when it marks mail read: read by key, mark, read the next.
  Key key("Caller", kEmailSize);
  int seen = 0;
  for (int16_t rc = records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes); rc == 1;
       rc = records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes)) {
    ++seen;
    EncodeFixed16(&buffer[122], 0);
    // The update has to hit the record just read and leave the cursor on it, or the OpReadNext
    // that follows would skip a record or meet the same one twice. The loop ends at the end of the
    // file because all mail here is Caller's.
    ASSERT_EQ(records.Do(OpUpdate, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  }
  EXPECT_EQ(seen, 3);
  Key first;
  std::vector<std::string> senders;
  for (int16_t rc = records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, first.bytes); rc == 1;
       rc = records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, first.bytes)) {
    EXPECT_EQ(DecodeFixed16(&buffer[122]), 0);
    // The senders are gathered in reading order. Had an update removed the record and added it
    // anew, it would have moved behind the others of its key.
    senders.push_back(Text(buffer, 32, 32));
  }
  EXPECT_EQ(senders, (std::vector<std::string>{"one", "two", "three"}));  // rewritten in place
}

TEST_F(SqliteRecordsTest, UpdateWithoutAReadTakesTheKeyAndFailsWhenThereIsNone) {
  // An update of a record never stored does not return 1, and the
  // caller's insert follows.
  std::vector<uint8_t> r = EmailRecord("Newcomer", "x", 1);
  Key key("Newcomer", kEmailSize);
  // Callers use this result to choose between update and insert, so a missing record must not look
  // like a success.
  EXPECT_NE(records.Do(OpUpdate, kEmail, r.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(records.Do(OpInsert, kEmail, r.data(), kEmailSize, key.bytes), 1);
  // Nothing read: the update finds the first record of the key.
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Newcomer", "later", 1)), 1);
  std::vector<uint8_t> changed = EmailRecord("Newcomer", "changed", 0);
  Records fresh(dir / "board.db", &dos);  // a handle with nothing read yet
  // With no record read on this connection the key block decides, and it picks the first of
  // Newcomer's two records: "x" becomes "changed" and "later" is untouched, as the next two reads
  // show.
  EXPECT_EQ(fresh.Do(OpUpdate, kEmail, changed.data(), kEmailSize, key.bytes), 1);
  ASSERT_EQ(fresh.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "changed");
  ASSERT_EQ(fresh.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "later");
  // After a failed read there is no "last read" record: the key decides.
  Key missing("Nobody");
  EXPECT_EQ(fresh.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, missing.bytes), 0);
  // The image in changed is addressed to Newcomer, who does have records. That the update still
  // fails shows that the key block is searched for, not the addressee inside the record.
  EXPECT_NE(fresh.Do(OpUpdate, kEmail, changed.data(), kEmailSize, missing.bytes), 1);
}

TEST_F(SqliteRecordsTest, AnInsertBetweenAReadAndReadNextDoesNotMoveTheCursor) {
  // The door inserts a delivery notice while it walks the caller's mail.
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Mary", "Ann", 2)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Mary", "Bob", 1)), 1);
  Key key("Mary", kEmailSize);
  ASSERT_EQ(records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "Ann");
  Key notice("Ann", kEmailSize);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Ann", "Mary", 1), notice), 1);   // before Mary
  // The key block says Ann but the record is addressed to Mary. It is filed under Mary, since the
  // walk below meets it after Bob's; for email the record's own addressee counts.
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Mary", "Mary", 1), notice), 1);  // after Bob
  EncodeFixed16(&buffer[122], 0);
  // Two inserts have happened since the read, and an insert must not become the "last read"
  // record, or this update would overwrite a notice with Ann's mail.
  ASSERT_EQ(records.Do(OpUpdate, kEmail, buffer.data(), kEmailSize, key.bytes), 1);  // still Ann's mail
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "Bob");
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  EXPECT_EQ(Text(buffer, 32, 32), "Mary");
  Key check("Mary");
  ASSERT_EQ(records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, check.bytes), 1);
  // Ann's mail went in with status 2, so a 0 here can only come from the update above.
  EXPECT_EQ(DecodeFixed16(&buffer[122]), 0);  // the update went to the record read
}

TEST_F(SqliteRecordsTest, TheMessageBaseIsInConferenceAndNumberOrder) {
  // Inserted out of order on purpose. Numbers are compared as numbers within a conference: 7 comes
  // before 300, and conference 12 after 3, where comparing unpadded digits would put "12" before
  // "3".
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(3, 42, "c3 m42")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 7, "c0 m7")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(3, 5, "c3 m5")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(12, 1, "c12 m1")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 300, "c0 m300")), 1);
  std::vector<uint8_t> r(kConversationSize);
  Key key;
  std::vector<std::string> order, keys;
  for (int16_t rc = records.Do(OpReadFirst, kMessageBase, r.data(), kConversationSize, key.bytes); rc == 1;
       rc = records.Do(OpReadNext, kMessageBase, r.data(), kConversationSize, key.bytes)) {
    order.push_back(Text(r, 8, 60));
    // The key block comes back with the key built from the record. The zero padding makes the
    // order of these texts the same as the numeric order.
    keys.push_back(key.Text());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c0 m7", "c0 m300", "c3 m5", "c3 m42", "c12 m1"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"m00000007", "m00000300", "m00300005", "m00300042", "m01200001"}));
  Key byKey("m00300042");
  ASSERT_EQ(records.Do(OpReadKey, kMessageBase, r.data(), kConversationSize, byKey.bytes), 1);
  EXPECT_EQ(Text(r, 8, 60), "c3 m42");
}

TEST_F(SqliteRecordsTest, TextsAreStoredByPositionAndDoNotDisturbTheRecordCursor) {
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 1, "first")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 2, "second")), 1);
  std::vector<uint8_t> r(kConversationSize);
  Key mkey;
  // This read sets the message base's cursor on conversation 1. The text requests that follow go
  // to the same handle, and must leave that cursor where it is.
  ASSERT_EQ(records.Do(OpReadFirst, kMessageBase, r.data(), kConversationSize, mkey.bytes), 1);

  // Reply delivery: the text goes in with the email key, its position comes back.
  std::string text = "Line one\rLine two\r";
  Key ekey("Sysop", kEmailSize);
  // The length counts the closing NUL: 18 characters of text are sent as 19 bytes.
  ASSERT_EQ(records.Do(OpWriteText, kMessageBase, text.data(), static_cast<uint16_t>(text.size() + 1), ekey.bytes),
            1);
  uint32_t position = ekey.Position();
  // Zero is the value of a block that never got a position, so a stored text must not be given it.
  EXPECT_NE(position, 0u);
  std::string other = "Another text";
  Key okey;
  ASSERT_EQ(records.Do(OpWriteText, kMessageBase, other.data(), static_cast<uint16_t>(other.size() + 1), okey.bytes),
            1);
  EXPECT_NE(okey.Position(), position);
  EXPECT_EQ(ekey.Text(), "Sysop");  // the key text is left alone

  // The update after the text: the conversation read first is the one rewritten.
  EncodeFixed16(&r[68], 1);
  Key update("m00000001");
  ASSERT_EQ(records.Do(OpUpdate, kMessageBase, r.data(), kConversationSize, update.bytes), 1);
  // Had either OpWriteText moved the cursor, this would not arrive at the second conversation.
  ASSERT_EQ(records.Do(OpReadNext, kMessageBase, r.data(), kConversationSize, mkey.bytes), 1);
  EXPECT_EQ(Text(r, 8, 60), "second");
  Key first("m00000001");
  ASSERT_EQ(records.Do(OpReadKey, kMessageBase, r.data(), kConversationSize, first.bytes), 1);
  EXPECT_EQ(DecodeFixed16(&r[68]), 1);

  // OpReadText by the position in the first 4 key bytes, capacity 8192.
  std::vector<uint8_t> t(8192, 0xEE);
  Key tkey;
  // Reading goes by these four bytes; the block has no key text at all.
  EncodeFixed32(tkey.bytes, position);
  ASSERT_EQ(records.Do(OpReadText, kMessageBase, t.data(), 8192, tkey.bytes), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data())), text);
  // A text longer than the capacity arrives cut, and still ends in its NUL.
  std::string longText(9000, 'x');
  Key lkey;
  ASSERT_EQ(records.Do(OpWriteText, kMessageBase, longText.data(), 9001, lkey.bytes), 1);
  // One byte more than the capacity, as a guard. Of the 9000 characters 8191 arrive, byte 8191 is
  // the NUL, and byte 8192 must still be 0x55.
  std::vector<uint8_t> cut(8193, 0x55);
  ASSERT_EQ(records.Do(OpReadText, kMessageBase, cut.data(), 8192, lkey.bytes), 1);
  EXPECT_EQ(strnlen(reinterpret_cast<char*>(cut.data()), 8192), 8191u);
  EXPECT_EQ(cut[8192], 0x55);
  // An unknown position fails and leaves the buffer as it was.
  Key nowhere;
  EncodeFixed32(nowhere.bytes, 999999);
  std::vector<uint8_t> keep = t;
  EXPECT_NE(records.Do(OpReadText, kMessageBase, t.data(), 8192, nowhere.bytes), 1);
  EXPECT_EQ(t, keep);
  // Texts belong to the message base only.
  EXPECT_NE(records.Do(OpWriteText, kEmail, text.data(), static_cast<uint16_t>(text.size() + 1), okey.bytes), 1);
}

TEST_F(SqliteRecordsTest, TheFileListKeepsItsOrder) {
  // Builds a file list image with the library number at byte 0, the name at 2, a 32-bit value at
  // 16, the date at 52 and the description from 66 on. The fields are set so that sorting by name,
  // date or library would give an order other than the one expected.
  auto file = [](uint8_t library, const char* name, uint16_t date) {
    std::vector<uint8_t> r(kFileRecordSize, 0);
    r[0] = library;
    PutTextField(&r[2], 14, name);
    EncodeFixed32(&r[16], 1234);
    EncodeFixed16(&r[52], date);
    PutTextField(&r[66], kFileRecordSize - 66, "A file\rof two lines");
    return r;
  };
  ASSERT_EQ(records.Insert(kFileList, file(1, "ZZZ.ZIP", 100)), 1);
  ASSERT_EQ(records.Insert(kFileList, file(0, "AAA.ZIP", 200)), 1);
  ASSERT_EQ(records.Insert(kFileList, file(0, "MMM.ZIP", 150)), 1);
  std::vector<std::string> names, keys;
  Key key;
  for (int16_t rc = records.Do(OpReadFirst, kFileList, buffer.data(), kFileRecordSize, key.bytes); rc == 1;
       rc = records.Do(OpReadNext, kFileList, buffer.data(), kFileRecordSize, key.bytes)) {
    names.push_back(Text(buffer, 2, 14));
    keys.push_back(key.Text());
    EXPECT_EQ(Text(buffer, 66, 100), "A file\rof two lines");
  }
  // Exactly the order of insertion. The file list is not sorted by its key as email is, although
  // the key block does come back with the file's name.
  EXPECT_EQ(names, (std::vector<std::string>{"ZZZ.ZIP", "AAA.ZIP", "MMM.ZIP"}));
  EXPECT_EQ(keys, names);
}

TEST_F(SqliteRecordsTest, EachHandleHasItsOwnCursor) {
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("A", "a", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("B", "b", 1)), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 1, "one")), 1);
  ASSERT_EQ(records.Insert(kMessageBase, ConversationRecord(0, 2, "two")), 1);
  Key k1, k2;
  std::vector<uint8_t> r(kConversationSize);
  // The reads on the two files are interleaved, so one shared cursor would make one of the
  // OpReadNext calls below fail or return a record of the wrong file.
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, k1.bytes), 1);
  ASSERT_EQ(records.Do(OpReadFirst, kMessageBase, r.data(), kConversationSize, k2.bytes), 1);
  ASSERT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, k1.bytes), 1);
  EXPECT_EQ(Text(buffer, 0, 32), "B");
  ASSERT_EQ(records.Do(OpReadNext, kMessageBase, r.data(), kConversationSize, k2.bytes), 1);
  EXPECT_EQ(Text(r, 8, 60), "two");
  // OpClose on a kernel file forgets its cursor only.
  records.Do(OpClose, kEmail, buffer.data(), kEmailSize, k1.bytes);
  // Closing has dropped the position, so there is nothing to go on from. The file itself still
  // answers, as the OpReadFirst after this shows.
  EXPECT_EQ(records.Do(OpReadNext, kEmail, buffer.data(), kEmailSize, k1.bytes), 0);
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, k1.bytes), 1);
}

TEST_F(SqliteRecordsTest, NamedPairsAreOpenedAndCreatedByNameAsSubscriptionsUseThem) {
  std::filesystem::create_directories(dir / "net/fido");
  const char* index = "NET\\FIDO\\fidousr.idx";
  const char* data = "NET\\FIDO\\FIDOUSR.DAT";
  // Loading a subscription record: open, and create when the open fails.
  int16_t h = records.Open(index, data, false);
  // A plain open must not leave a file behind, or the caller would find an empty pair next time
  // and not learn that it was missing.
  EXPECT_LT(h, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "net/fido/fidousr.dat"));
  h = records.Open(index, data, true);
  ASSERT_GE(h, kFirstPairHandle);
  EXPECT_TRUE(std::filesystem::exists(dir / "net/fido/fidousr.dat"));  // the resolved DOS name

  std::vector<uint8_t> user(kUserAreaSize, 0);
  for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> in(kUserAreaSize);
  Key key("Demo Caller", 32);
  EXPECT_EQ(records.Do(OpReadKey, h, in.data(), kUserAreaSize, key.bytes), 0);
  // Storing for a caller without a record: the update fails, the insert adds it.
  EXPECT_NE(records.Do(OpUpdate, h, user.data(), kUserAreaSize, key.bytes), 1);
  EXPECT_EQ(records.Do(OpInsert, h, user.data(), kUserAreaSize, key.bytes), 1);
  records.Do(OpClose, h, in.data(), kUserAreaSize, key.bytes);
  EXPECT_EQ(records.Do(OpReadKey, h, in.data(), kUserAreaSize, key.bytes), 0);  // closed

  // Another open (a later door on another line): the record is there.
  Records other(dir / "board.db", &dos);
  // The names are written in other letter cases than before. They have to lead to the same file,
  // because DOS names do not differ by case.
  int16_t h2 = other.Open("net\\fido\\FIDOUSR.IDX", "net\\fido\\fidousr.dat", false);
  ASSERT_GE(h2, kFirstPairHandle);
  Key lower("demo caller", 32);
  ASSERT_EQ(other.Do(OpReadKey, h2, in.data(), kUserAreaSize, lower.bytes), 1);
  EXPECT_EQ(in, user);
  user[100] = 0xAB;
  ASSERT_EQ(other.Do(OpUpdate, h2, user.data(), kUserAreaSize, lower.bytes), 1);
  ASSERT_EQ(other.Do(OpReadKey, h2, in.data(), kUserAreaSize, key.bytes), 1);
  EXPECT_EQ(in[100], 0xAB);
  // The pair's record keeps its key (the key block's text), not a field of it.
  Key next;
  ASSERT_EQ(other.Do(OpReadFirst, h2, in.data(), kUserAreaSize, next.bytes), 1);
  // The record was inserted as "Demo Caller" and later updated through "demo caller". The spelling
  // given at the insert remains: an update changes the image, not the key.
  EXPECT_EQ(next.Text(), "Demo Caller");
}

TEST_F(SqliteRecordsTest, PairHandlesAreDistinctAndFreedOnClose) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  int16_t a = records.Open("a\\fidousr.idx", "a\\fidousr.dat", true);
  int16_t b = records.Open("b\\fidousr.idx", "b\\fidousr.dat", true);
  // The same pair opened a second time gets a handle of its own but shares the records, as the
  // insert through a and the read through a2 show.
  int16_t a2 = records.Open("a\\fidousr.idx", "a\\fidousr.dat", false);
  ASSERT_GE(a, kFirstPairHandle);
  ASSERT_GE(b, kFirstPairHandle);
  ASSERT_GE(a2, kFirstPairHandle);
  EXPECT_NE(a, b);
  EXPECT_NE(a, a2);
  std::vector<uint8_t> rec(kUserAreaSize, 1);
  Key k("X");
  ASSERT_EQ(records.Do(OpInsert, a, rec.data(), kUserAreaSize, k.bytes), 1);
  Key kb("X");
  EXPECT_EQ(records.Do(OpReadKey, b, rec.data(), kUserAreaSize, kb.bytes), 0);  // another pair
  EXPECT_EQ(records.Do(OpReadKey, a2, rec.data(), kUserAreaSize, kb.bytes), 1);  // the same pair
  records.Do(OpClose, b, rec.data(), kUserAreaSize, k.bytes);
  // The other two handles are still open, so the number that comes back must be the one just given
  // up. A caller that keeps using a closed handle may therefore reach a different pair.
  int16_t again = records.Open("b\\fidousr.idx", "b\\fidousr.dat", false);
  EXPECT_EQ(again, b);  // the freed handle is used again
}

TEST_F(SqliteRecordsTest, AFileThatIsNotAStoreFailsAndIsNeverOverwritten) {
  std::string garbage(5000, 'G');
  WriteFile(dir / "legacy.dat", garbage);
  EXPECT_LT(records.Open("legacy.idx", "legacy.dat", false), 0);
  // Asking to create must not clear what is already there. A file with other contents is a failure
  // in both modes, and the comparison below checks that its bytes are unchanged.
  EXPECT_LT(records.Open("legacy.idx", "legacy.dat", true), 0);
  EXPECT_EQ(ReadFile(dir / "legacy.dat"), garbage);
  // A directory where the data file should be, a missing directory.
  std::filesystem::create_directories(dir / "adir.dat");
  EXPECT_LT(records.Open("adir.idx", "adir.dat", true), 0);
  // Creating a pair makes the data file but not the directory it belongs in, so a missing
  // directory is a failure.
  EXPECT_LT(records.Open("x.idx", "nowhere\\x.dat", true), 0);
  // Requests on handles that are not open fail.
  std::vector<uint8_t> r(100);
  Key k("X");
  for (int16_t h : {int16_t{5}, int16_t{99}, int16_t{-1}}) {
    EXPECT_EQ(records.Do(OpReadKey, h, r.data(), 100, k.bytes), 0) << h;
    EXPECT_EQ(records.Do(OpInsert, h, r.data(), 100, k.bytes), 0) << h;
  }
  // The board's settings (0) and callers (2) are read only; a store without
  // the board tool's tables has neither (-1: no list of callers to ask).
  EXPECT_EQ(records.Do(OpReadKey, 0, r.data(), 100, k.bytes), 0);
  EXPECT_EQ(records.Do(OpReadKey, 2, r.data(), 100, k.bytes), -1);
  for (int16_t h : {int16_t{0}, int16_t{2}}) EXPECT_EQ(records.Do(OpInsert, h, r.data(), 100, k.bytes), 0) << h;
}

TEST_F(SqliteRecordsTest, MissingBuffersAndUnknownOperationsFailWithoutHarm) {
  Key k("X");
  std::vector<uint8_t> r = EmailRecord("X", "y", 1);
  // A missing record and a length of zero are both refused, so no empty record gets into the
  // store.
  EXPECT_EQ(records.Do(OpInsert, kEmail, nullptr, kEmailSize, k.bytes), 0);
  EXPECT_EQ(records.Do(OpInsert, kEmail, r.data(), 0, k.bytes), 0);
  // Filled in by hand because Do supplies a length pointer with each request, and this one is to
  // go without.
  HostRequest noLength;
  noLength.op = OpReadFirst;
  noLength.file = kEmail;
  noLength.record = r.data();
  noLength.key = k.bytes;
  records.service->Carry(&noLength);
  EXPECT_EQ(noLength.result, 0);
  EXPECT_EQ(records.Do(OpReadKey, kEmail, r.data(), kEmailSize, nullptr), 0);
  EXPECT_EQ(records.Do(99, kEmail, r.data(), kEmailSize, k.bytes), 0);
  EXPECT_LT(records.Do(OpOpen, -1, nullptr, 10, nullptr, 1), 0);
  // There is no request to put a result in. The check is simply that the call returns.
  records.service->Carry(nullptr);
}

TEST(SqliteRecordsStoreTest, AMissingStoreAnswersEveryRequestWithAFailure) {
  PosixDos dos(LinuxPath("/nonexistent-qwk-dir"));
  // The directory does not exist, so the database cannot be made either. The object is still
  // built, and the trouble shows up as failed requests: 0 for records and texts, a negative number
  // for an open.
  Records records("/nonexistent-qwk-dir/board/board.db", &dos);
  std::vector<uint8_t> r = EmailRecord("X", "y", 1);
  Key k("X");
  for (int16_t file : {kFileList, kMessageBase, kEmail}) {
    EXPECT_EQ(records.Do(OpInsert, file, r.data(), kEmailSize, k.bytes), 0);
    EXPECT_EQ(records.Do(OpReadFirst, file, r.data(), kEmailSize, k.bytes), 0);
    EXPECT_EQ(records.Do(OpReadKey, file, r.data(), kEmailSize, k.bytes), 0);
    EXPECT_EQ(records.Do(OpUpdate, file, r.data(), kEmailSize, k.bytes), 0);
  }
  EXPECT_EQ(records.Do(OpWriteText, kMessageBase, r.data(), 10, k.bytes), 0);
  EXPECT_LT(records.Open("a.idx", "a.dat", true), 0);
}

TEST(SqliteRecordsStoreTest, AnUnreadableStoreAnswersEveryRequestWithAFailure) {
  TempDir dir;
  PosixDos dos(LinuxPath(dir.path()));
  // Long enough to be read as a database header and pages, but without SQLite's header, so it is
  // refused as a database. It must also not be replaced by a new one, which the last comparison
  // checks.
  std::string garbage(3 * 4096, 'Z');
  WriteFile(dir / "board.db", garbage);
  Records records(dir / "board.db", &dos);
  std::vector<uint8_t> r = EmailRecord("X", "y", 1);
  Key k("X");
  EXPECT_EQ(records.Do(OpInsert, kEmail, r.data(), kEmailSize, k.bytes), 0);
  EXPECT_EQ(records.Do(OpReadFirst, kEmail, r.data(), kEmailSize, k.bytes), 0);
  EXPECT_EQ(records.Do(OpReadText, kMessageBase, r.data(), 8192, k.bytes), 0);
  EXPECT_EQ(ReadFile(dir / "board.db"), garbage);
}

TEST(SqliteRecordsStoreTest, TheBoardToolsTablesAreLeftAlone) {
  TempDir dir;
  PosixDos dos(LinuxPath(dir.path()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "board.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE callers (name TEXT PRIMARY KEY); INSERT INTO callers VALUES ('Ann');"
                         "CREATE TABLE conferences (number INTEGER, name TEXT);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    // The service adds its own tables to a database that another program has already set up, while
    // that program's connection is still open.
    Records records(dir / "board.db", &dos);
    ASSERT_EQ(records.Insert(kEmail, EmailRecord("Ann", "Bob", 1)), 1);
  }
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM callers", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 1);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Several line processes at once: each inserts email and marks records read,
// some of them records another process inserted; nothing may be lost.
TEST(SqliteRecordsStoreTest, SeveralProcessesInsertingAndUpdatingAtOnceLoseNothing) {
  TempDir dir;
  const std::string db = dir / "board.db";
  {
    // This scope also closes the setup connection before the forks. An SQLite connection must not
    // be carried into a child process.
    PosixDos dos(LinuxPath(dir.path()));
    Records setup(db, &dos);  // the tables exist before the race starts
    ASSERT_EQ(setup.Insert(kEmail, EmailRecord("Shared", "setup", 1)), 1);
  }
  constexpr int kProcesses = 4;
  constexpr int kEach = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child opens its own connection after the fork; nothing opened by the parent is
      // shared.
      PosixDos dos(LinuxPath(dir.path()));
      Records records(db, &dos);
      int failures = 0;
      std::string me = "Line " + std::to_string(p);
      for (int i = 0; i < kEach; ++i) {
        std::string from = "p" + std::to_string(p) + "-" + std::to_string(i);
        // Own mail, and mail to an addressee every process writes to.
        if (records.Insert(kEmail, EmailRecord(me, from, 1)) != 1) ++failures;
        if (records.Insert(kEmail, EmailRecord("Shared", from, 1)) != 1) ++failures;
        // Mark the oldest unread record of our own name read.
        std::vector<uint8_t> r(kEmailSize);
        Key key(me, kEmailSize);
        // Round i passes over the i records already marked and stops at the one just inserted, so
        // a process reads 1 + 2 + ... + 150 = 11325 records. That keeps reads and writes of the
        // four processes overlapping for the whole run.
        for (int16_t rc = records.Do(OpReadKey, kEmail, r.data(), kEmailSize, key.bytes); rc == 1;
             rc = records.Do(OpReadNext, kEmail, r.data(), kEmailSize, key.bytes)) {
          if (Text(r, 0, 32) != me) break;
          if (DecodeFixed16(&r[122]) != 0) {
            EncodeFixed16(&r[122], 0);
            if (records.Do(OpUpdate, kEmail, r.data(), kEmailSize, key.bytes) != 1) ++failures;
            break;
          }
        }
      }
      // _exit skips destructors and the test framework's own shutdown. A normal exit path could
      // let the child remove the temporary directory the others still work in. The count is
      // reduced to 0 or 1 because an exit status keeps eight bits, and 256 failures would look
      // like none.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process saw a failing request";
  }
  PosixDos dos(LinuxPath(dir.path()));
  Records records(db, &dos);
  std::vector<uint8_t> r(kEmailSize);
  Key key;
  int total = 0, shared = 0, unread = 0;
  std::set<std::string> senders;
  for (int16_t rc = records.Do(OpReadFirst, kEmail, r.data(), kEmailSize, key.bytes); rc == 1;
       rc = records.Do(OpReadNext, kEmail, r.data(), kEmailSize, key.bytes)) {
    ++total;
    std::string to = Text(r, 0, 32);
    if (to == "Shared") {
      // Mail to Shared is never marked read, so it is counted apart and left out of the unread
      // count.
      ++shared;
      senders.insert(Text(r, 32, 32));
    } else if (DecodeFixed16(&r[122]) != 0) {
      ++unread;
    }
  }
  // One record from the setup and two for each round of each process: 1 + 2 * 4 * 150 = 1201. Of
  // these 601 are addressed to Shared.
  EXPECT_EQ(total, 1 + 2 * kProcesses * kEach);
  EXPECT_EQ(shared, 1 + kProcesses * kEach);
  // The sender names are all different, "setup" and then "p0-0" to "p3-149". As many names as
  // records means that none was lost and another stored twice in its place.
  EXPECT_EQ(senders.size(), static_cast<size_t>(1 + kProcesses * kEach));
  EXPECT_EQ(unread, 0);  // every process marked all its own mail read, one a round
}

// Doors on several lines meet the same subscription pair: each opens it
// (creating it when missing) and stores its caller's record at once.
TEST(SqliteRecordsStoreTest, SeveralProcessesCreatingOnePairLoseNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir / "net");
  const std::string db = dir / "board.db";
  constexpr int kProcesses = 5;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PosixDos dos(LinuxPath(dir.path()));
      Records records(db, &dos);
      int failures = 0;
      for (int i = 0; i < 20; ++i) {
        int16_t h = records.Open("net\\fidousr.idx", "net\\fidousr.dat", false);
        // Several processes can find the pair missing at the same moment, and all of them then ask
        // to create it. The ones that come later must get a handle to the file the first one made,
        // not a failure and not a fresh, empty file.
        if (h < 0) h = records.Open("net\\fidousr.idx", "net\\fidousr.dat", true);
        if (h < 0) {
          ++failures;
          continue;
        }
        std::vector<uint8_t> rec(kUserAreaSize, static_cast<uint8_t>(i));
        Key key("Caller " + std::to_string(p), 32);
        // The first round finds no record and goes on to the insert; the 19 rounds after it update
        // that record. The handle is new each time, so the update goes by the key.
        if (records.Do(OpUpdate, h, rec.data(), kUserAreaSize, key.bytes) != 1 &&
            records.Do(OpInsert, h, rec.data(), kUserAreaSize, key.bytes) != 1) {
          ++failures;
        }
        // Closed in each round, so that opening is part of what the processes compete over and
        // handles do not pile up.
        records.Do(OpClose, h, rec.data(), kUserAreaSize, key.bytes);
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  PosixDos dos(LinuxPath(dir.path()));
  Records records(db, &dos);
  int16_t h = records.Open("net\\fidousr.idx", "net\\fidousr.dat", false);
  ASSERT_GE(h, 0);
  for (int p = 0; p < kProcesses; ++p) {
    std::vector<uint8_t> rec(kUserAreaSize);
    Key key("Caller " + std::to_string(p), 32);
    ASSERT_EQ(records.Do(OpReadKey, h, rec.data(), kUserAreaSize, key.bytes), 1) << p;
    // The rounds fill the record with their number, 0 to 19, so 19 is what the last round stored.
    EXPECT_EQ(rec[0], 19) << p;  // the last store of that process
  }
}

}  // namespace qwk::test

namespace qwk::test {

TEST(SqliteRecordsStoreTest, AStoreInAReadOnlyDirectoryIsRead) {
  TempDir dir;
  PosixDos dos(LinuxPath(dir.path()));
  {
    Records records(dir / "board.db", &dos);
    // Written and closed in a scope of its own, so the second half starts from a store that no
    // connection holds open.
    ASSERT_EQ(records.Insert(kEmail, EmailRecord("Ann", "Bob", 1, "hello"), Key("Ann")), 1);
    ASSERT_GE(records.Open("fidousr.idx", "fidousr.dat", true), kFirstPairHandle);
  }
  // Closed: no -shm file is left beside the databases.
  ASSERT_FALSE(std::filesystem::exists(dir / "board.db-shm"));
  // The steps return a number of their own instead of using the test macros, so the code compared
  // at the end tells which one failed.
  int code = OnReadOnlyDirectory(dir.path(), [&] {
    Records records(dir / "board.db", &dos);
    std::vector<uint8_t> buffer(kEmailSize, 0);
    Key key("ANN");
    if (records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes) != 1) return 1;
    if (Text(buffer, 32, 32) != "Bob" || Text(buffer, 124, 100) != "hello") return 2;
    if (records.Open("fidousr.idx", "fidousr.dat", false) < kFirstPairHandle) return 3;
    // Writing fails, and says so.
    if (records.Insert(kEmail, EmailRecord("Cy", "Bob", 1), Key("Cy")) != 0) return 4;
    return 0;
  });
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a read-only view";
  EXPECT_EQ(code, 0);
}

TEST_F(SqliteRecordsTest, ARecordOfTheBoardsFilesIsStoredWithoutItsTrailingZerosAndReadWhole) {
  std::vector<uint8_t> email = EmailRecord("Caller", "Sender", 1, "Short text");
  ASSERT_EQ(records.Insert(kEmail, email), 1);
  std::vector<uint8_t> conversation = ConversationRecord(2, 7, "Topic");
  ASSERT_EQ(records.Insert(kMessageBase, conversation), 1);
  // A pair's record is kept whole, zeros and all.
  int16_t pair = records.Open("fido\\fidousr.idx", "fidousr.dat", true);
  ASSERT_GE(pair, kFirstPairHandle);
  std::vector<uint8_t> area(kUserAreaSize, 0);
  area[0] = 'A';
  ASSERT_EQ(records.Insert(pair, area, Key("Caller", 32)), 1);

  // Reads the stored image lengths with a separate connection, in the order of seq. If the table
  // is missing the statement stays null, the loop is skipped and the list comes back empty, so the
  // comparison fails instead of the program.
  auto storedSizes = [](const std::string& path, const char* table) {
    std::vector<int> sizes;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT length(image) FROM ") + table + " ORDER BY seq").c_str(), -1, &s,
                       nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) sizes.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return sizes;
  };
  // The email ends with its text, which starts at byte 124 and has ten characters, so 134 bytes
  // are kept. The conversation ends with "Topic" at byte 8, which makes 13.
  EXPECT_EQ(storedSizes(dir / "board.db", "email"), std::vector<int>{124 + 10});
  EXPECT_EQ(storedSizes(dir / "board.db", "message_base"), std::vector<int>{8 + 5});
  EXPECT_EQ(storedSizes(dir / "fidousr.dat", "records"), std::vector<int>{kUserAreaSize});

  // Every reader gets the whole record back, whatever stood in its buffer.
  Key key;
  ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  // The buffer was full of 0xEE, so equality shows that the dropped zeros are filled in again up
  // to the record's length.
  EXPECT_EQ(buffer, email);
  std::vector<uint8_t> read(kConversationSize, 0xEE);
  ASSERT_EQ(records.Do(OpReadFirst, kMessageBase, read.data(), kConversationSize, key.bytes), 1);
  EXPECT_EQ(read, conversation);

  // An update is stored the same way: a longer text, then a shorter one.
  for (const char* text : {"A longer text than before", "x"}) {
    ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
    std::vector<uint8_t> changed = EmailRecord("Caller", "Sender", 0, text);
    ASSERT_EQ(records.Do(OpUpdate, kEmail, changed.data(), kEmailSize, key.bytes), 1);
    EXPECT_EQ(storedSizes(dir / "board.db", "email"), std::vector<int>{static_cast<int>(124 + std::strlen(text))});
    // The buffer is filled again so that zeros from the previous read cannot pass for zeros this
    // read has written.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    ASSERT_EQ(records.Do(OpReadFirst, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
    EXPECT_EQ(buffer, changed) << text;
  }
}

namespace {

// How many email records a fresh connection sees in the store at `path`.
int EmailCount(const std::string& path) {
  sqlite3* db = nullptr;
  // Opened read only, so looking at a store cannot create one.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* s = nullptr;
  // Stays -1 when the store cannot be opened or has no such table, so a failure is not taken for
  // an empty file.
  int n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM email", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    n = sqlite3_column_int(s, 0);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// Ends the open batch and stores a note with it under the given name, in one request. The length
// is the note's exact size without a closing NUL, because a note may contain NULs itself.
int16_t CommitWithNote(Records& records, const std::string& name, std::string note) {
  Key key(name);
  return records.Do(OpCommitBatch, kMessageBase, note.data(), static_cast<uint16_t>(note.size()), key.bytes);
}

// Returns the note's bytes, or an empty string when there is none to return. An empty string alone
// does not say why, so look at the result: 1 for a note, 0 for none under that name, -1 when it is
// larger than the capacity.
std::string ReadNote(Records& records, const std::string& name, uint16_t capacity, int16_t* result) {
  std::vector<char> bytes(capacity, 'Z');
  Key key(name);
  *result = records.Do(OpReadNote, kMessageBase, bytes.data(), capacity, key.bytes);
  // After a successful OpReadNote the length word holds the note's size, unlike after a record
  // read, where it keeps the capacity. Taking the string by that length keeps whatever follows a
  // NUL.
  return *result == 1 ? std::string(bytes.data(), records.lengthWord) : std::string();
}

}  // namespace

TEST_F(SqliteRecordsTest, ABatchIsStoredWithItsNoteWholeOrNotAtAll) {
  const std::string path = dir / "board.db";
  int16_t result = 0;
  EXPECT_EQ(ReadNote(records, "kept\\A\\1.pos", 64, &result), "");
  EXPECT_EQ(result, 0);  // none yet
  EXPECT_EQ(CommitWithNote(records, "n", "x"), 0);  // no batch open

  ASSERT_EQ(records.Do(OpBeginBatch, kMessageBase, nullptr, 0, nullptr), 1);
  // The refused second begin must not disturb the first batch, which goes on below and is
  // committed normally.
  EXPECT_EQ(records.Do(OpBeginBatch, kMessageBase, nullptr, 0, nullptr), 0);  // one at a time
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "one", 1)), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "two", 1)), 1);
  // Inside the batch its records are read; elsewhere not yet.
  Key key("Caller");
  EXPECT_EQ(records.Do(OpReadKey, kEmail, buffer.data(), kEmailSize, key.bytes), 1);
  // Zero and not -1: the other connection can read the table while the batch is open, and sees the
  // state before it.
  EXPECT_EQ(EmailCount(path), 0);
  // The explicit length of 10 is needed, as a string built from the literal alone would end at the
  // NUL after "first".
  ASSERT_EQ(CommitWithNote(records, "kept\\A\\1.pos", std::string("first\0note", 10)), 1);
  EXPECT_EQ(EmailCount(path), 2);
  EXPECT_EQ(ReadNote(records, "kept\\A\\1.pos", 64, &result), std::string("first\0note", 10));
  EXPECT_EQ(result, 1);
  // Four bytes are offered for a note of ten. It is reported as too large and not cut, since the
  // caller could not tell a cut note from a whole one.
  ReadNote(records, "kept\\A\\1.pos", 4, &result);
  EXPECT_EQ(result, -1);  // larger than the buffer

  // A batch cut off before its commit (the door killed: its connection
  // goes) leaves nothing of it, and the note as it was.
  {
    // Destroying the object at the end of this scope closes its connection with the batch still
    // open, and SQLite then rolls the transaction back.
    Records cut(path, &dos);
    ASSERT_EQ(cut.Do(OpBeginBatch, kMessageBase, nullptr, 0, nullptr), 1);
    ASSERT_EQ(cut.Insert(kEmail, EmailRecord("Caller", "three", 1)), 1);
  }
  EXPECT_EQ(EmailCount(path), 2);
  EXPECT_EQ(ReadNote(records, "kept\\A\\1.pos", 64, &result), std::string("first\0note", 10));

  // A later batch replaces the note; removing it leaves none.
  ASSERT_EQ(records.Do(OpBeginBatch, kMessageBase, nullptr, 0, nullptr), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "four", 1)), 1);
  // The new note is shorter than the old one, six bytes against ten, so anything left of the old
  // note would show in the next check.
  ASSERT_EQ(CommitWithNote(records, "kept\\A\\1.pos", "second"), 1);
  EXPECT_EQ(ReadNote(records, "kept\\A\\1.pos", 64, &result), "second");
  // "one", "two" and "four"; the "three" of the batch that was cut off is not among them.
  EXPECT_EQ(EmailCount(path), 3);
  Key name("kept\\A\\1.pos");
  EXPECT_EQ(records.Do(OpRemoveNote, kMessageBase, nullptr, 0, name.bytes), 1);
  ReadNote(records, "kept\\A\\1.pos", 64, &result);
  EXPECT_EQ(result, 0);
}

TEST(SqliteRecordsStoreTest, AnotherProcessWritingWhileABatchIsOpenWaitsForItsCommitOnly) {
  TempDir dir;
  const std::string db = dir / "board.db";
  {
    PosixDos dos(LinuxPath(dir.path()));
    Records setup(db, &dos);
    ASSERT_EQ(setup.Insert(kEmail, EmailRecord("Caller", "before", 1)), 1);
  }
  // The pipes put the two processes in step. Through open the parent says that its batch is under
  // way, and through seen the child says that it has taken its count.
  int open[2], seen[2];
  ASSERT_EQ(pipe(open), 0);
  ASSERT_EQ(pipe(seen), 0);
  // Forked before either side opens the store (SQLite's locks do not
  // survive a fork).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another line: it reads the last commit, then its write waits.
    char c;
    // Blocks until the parent has begun its batch and inserted into it. Exit code 3 stands for
    // trouble with the pipes, apart from the 1 of a failed check.
    if (read(open[0], &c, 1) != 1) _exit(3);
    // Must be 1, the record from the setup: the parent's insert is not committed yet. The count is
    // reported back before the parent commits, so the answer does not depend on timing.
    int count = EmailCount(db);
    if (write(seen[1], &c, 1) != 1) _exit(3);
    PosixDos childDos(LinuxPath(dir.path()));
    Records other(db, &childDos);
    // The parent holds the write lock at this point or has just committed. Either way the insert
    // has to succeed in the end, after waiting if need be, and not report that the store is busy.
    bool stored = other.Insert(kEmail, EmailRecord("Caller", "other line", 1)) == 1;
    _exit(count == 1 && stored ? 0 : 1);
  }
  PosixDos dos(LinuxPath(dir.path()));
  Records records(db, &dos);
  ASSERT_EQ(records.Do(OpBeginBatch, kMessageBase, nullptr, 0, nullptr), 1);
  ASSERT_EQ(records.Insert(kEmail, EmailRecord("Caller", "batch", 1)), 1);
  char c = 1;
  // Sent after the insert, so the child cannot count before the batch holds something it must not
  // see.
  ASSERT_EQ(write(open[1], &c, 1), 1);
  ASSERT_EQ(read(seen[0], &c, 1), 1);
  // Gives the child time to run into the lock. If it is slower than that, it just writes after the
  // commit and the checks still hold.
  usleep(200 * 1000);  // the other line waits meanwhile
  ASSERT_EQ(CommitWithNote(records, "n", "note"), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other line saw half a batch or could not write";
  // The setup's record, the batch's and the other line's: neither writer has displaced the other.
  EXPECT_EQ(EmailCount(db), 3);
  for (int fd : {open[0], open[1], seen[0], seen[1]}) close(fd);
}

}  // namespace qwk::test
