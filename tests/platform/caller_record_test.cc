// The caller record's view, byte for byte: each field is written at its
// documented offset and width and nowhere else, and read back from bytes
// laid down by hand. The offsets here are written out as numbers, not taken
// from the header, so that a moved field shows.
#include "platform/caller_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qwk::test {
namespace {

// Bytes past the record that no accessor may touch.
constexpr size_t kGuard = 8;
// Neither zero nor a byte of the field images' texts, so a stray write shows even when it writes a
// zero.
constexpr uint8_t kFill = 0xAA;

// Gives the text followed by zeros up to the full width, so a setter has to clear the rest of its
// field too. The text must not be longer than the width.
std::vector<uint8_t> Text(const std::string& text, size_t width) {
  std::vector<uint8_t> field(width, 0);
  for (size_t i = 0; i < text.size(); ++i) field[i] = static_cast<uint8_t>(text[i]);
  return field;
}

// One row ties a field's place and bytes to the setter that has to produce them and the getter
// that has to understand them, so both are checked against the same image and not merely against
// each other.
struct FieldCase {
  const char* field;
  uint32_t offset;
  std::vector<uint8_t> image;                   // the field's bytes, its whole width
  std::function<void(CallerRecord&)> write;
  std::function<bool(const CallerRecord&)> readsBack;
};

// The table is built once and shared by the tests that go through all fields. Numbers lie with the
// low byte first: 34554 is 86FAh, so its image is FA 86. The wide masks use a different value in
// each byte, or just the two outermost bits, so that a swapped order shows. Two pairs of rows
// share an offset, 508 and 552, to cover both states of the bulletin flag and both signs of the
// time.
const std::vector<FieldCase>& Fields() {
  static const std::vector<FieldCase> fields = {
      {"name", 0, Text("Ann Caller", 32), [](CallerRecord& r) { r.SetName("Ann Caller"); },
       [](const CallerRecord& r) { return r.name() == "Ann Caller"; }},
      {"second name", 32, Text("Annie", 32), [](CallerRecord& r) { r.SetSecondName("Annie"); },
       [](const CallerRecord& r) { return r.secondName() == "Annie"; }},
      {"date", 176, {0xFA, 0x86}, [](CallerRecord& r) { r.SetDate(34554); },
       [](const CallerRecord& r) { return r.date() == 34554; }},
      {"time", 178, {0x85, 0x06}, [](CallerRecord& r) { r.SetTime(13 * 128 + 5); },
       [](const CallerRecord& r) { return r.time() == 13 * 128 + 5; }},
      {"message-base date", 206, {0x34, 0x12}, [](CallerRecord& r) { r.SetMessageBaseDate(0x1234); },
       [](const CallerRecord& r) { return r.messageBaseDate() == 0x1234; }},
      {"message-base time", 208, {0x02, 0x01}, [](CallerRecord& r) { r.SetMessageBaseTime(0x0102); },
       [](const CallerRecord& r) { return r.messageBaseTime() == 0x0102; }},
      {"exclusion mask", 470, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
       [](CallerRecord& r) { r.SetExcludeMask(0x0102030405060708); },
       [](const CallerRecord& r) { return r.excludeMask() == 0x0102030405060708; }},
      {"access mask", 478, {0x01, 0, 0, 0, 0, 0, 0, 0x80},
       [](CallerRecord& r) { r.SetAccessMask(0x8000000000000001); },
       [](const CallerRecord& r) { return r.accessMask() == 0x8000000000000001; }},
      {"library mask", 494, {0xD4, 0xC3, 0xB2, 0xA1}, [](CallerRecord& r) { r.SetLibraryMask(0xA1B2C3D4); },
       [](const CallerRecord& r) { return r.libraryMask() == 0xA1B2C3D4; }},
      {"flags", 502, {0x20}, [](CallerRecord& r) { r.SetFlags(0x20); },
       [](const CallerRecord& r) { return r.flags() == 0x20 && r.MayReceiveOthersPrivateEcho(); }},
      {"bulletin file", 508, Text("Y", 3), [](CallerRecord& r) { r.SetHasBulletinFile(true); },
       [](const CallerRecord& r) { return r.hasBulletinFile(); }},
      {"no bulletin file", 508, Text("", 3), [](CallerRecord& r) { r.SetHasBulletinFile(false); },
       [](const CallerRecord& r) { return !r.hasBulletinFile(); }},
      {"stem", 511, Text("ANNCALL", 41), [](CallerRecord& r) { r.SetStem("ANNCALL"); },
       [](const CallerRecord& r) { return r.stem() == "ANNCALL"; }},
      {"bulletin time", 552, {0x00, 0x08, 0xAF, 0x2F}, [](CallerRecord& r) { r.SetBulletinTime(800000000); },
       [](const CallerRecord& r) { return r.bulletinTime() == 800000000; }},
      {"bulletin time before 1970", 552, {0xFE, 0xFF, 0xFF, 0xFF}, [](CallerRecord& r) { r.SetBulletinTime(-2); },
       [](const CallerRecord& r) { return r.bulletinTime() == -2; }},
      {"file pointer", 560, {0xE8, 0x80}, [](CallerRecord& r) { r.SetFilePointer(33000); },
       [](const CallerRecord& r) { return r.filePointer() == 33000; }},
  };
  return fields;
}

// The other tests use the literal 620, so a change of the record's size shows here first.
TEST(CallerRecordTest, TheRecordIs620Bytes) { EXPECT_EQ(kUserRecordSize, 620u); }

TEST(CallerRecordTest, EachSetterWritesItsFieldAndNoOtherByte) {
  for (const FieldCase& c : Fields()) {
    // The guard bytes lie behind the record in the same buffer, so a write past its end is caught
    // by the comparison.
    std::vector<uint8_t> bytes(620 + kGuard, kFill);
    CallerRecord record(bytes.data());
    c.write(record);
    std::vector<uint8_t> expected(620 + kGuard, kFill);
    std::copy(c.image.begin(), c.image.end(), expected.begin() + c.offset);
    // The whole buffer is compared, so this covers the field's bytes and every byte around it at
    // once.
    EXPECT_EQ(bytes, expected) << c.field;
  }
}

TEST(CallerRecordTest, EachGetterReadsItsFieldFromBytesLaidDownByHand) {
  for (const FieldCase& c : Fields()) {
    // No setter runs here: the bytes come from the table, so a setter and a getter that are wrong
    // in the same way cannot hide each other.
    std::vector<uint8_t> bytes(620, 0);
    std::copy(c.image.begin(), c.image.end(), bytes.begin() + c.offset);
    EXPECT_TRUE(c.readsBack(CallerRecord(bytes.data()))) << c.field;
  }
}

TEST(CallerRecordTest, EveryFieldTogetherKeepsEachOneInPlace) {
  std::vector<uint8_t> bytes(620 + kGuard, kFill);
  CallerRecord record(bytes.data());
  // Clearing first gives the bytes between the listed fields a known value, zero, for the
  // comparison of the whole buffer.
  record.Clear();
  std::vector<uint8_t> expected(620 + kGuard, 0);
  std::fill(expected.begin() + 620, expected.end(), kFill);
  for (const FieldCase& c : Fields()) {
    // These two rows write to the same bytes as the row before them. Left in, they would overwrite
    // the Y and the positive time, and those rows would no longer read back.
    if (std::string(c.field) == "no bulletin file" || std::string(c.field) == "bulletin time before 1970") continue;
    c.write(record);
    std::copy(c.image.begin(), c.image.end(), expected.begin() + c.offset);
  }
  EXPECT_EQ(bytes, expected);
  // Reading starts after all writes are done, so a field damaged by a later setter is found.
  for (const FieldCase& c : Fields()) {
    if (std::string(c.field) == "no bulletin file" || std::string(c.field) == "bulletin time before 1970") continue;
    EXPECT_TRUE(c.readsBack(record)) << c.field;
  }
}

TEST(CallerRecordTest, ClearZerosTheWholeRecordAndNothingPast) {
  std::vector<uint8_t> bytes(620 + kGuard, kFill);
  // A temporary view will do, since it works on the caller's buffer and the result stays there.
  CallerRecord(bytes.data()).Clear();
  for (size_t i = 0; i < 620; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (size_t i = 620; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], kFill) << i;
}

TEST(CallerRecordTest, ATextLongerThanItsFieldIsCutBeforeTheLastByte) {
  std::vector<uint8_t> bytes(620 + kGuard, kFill);
  CallerRecord record(bytes.data());
  const std::string longName(40, 'n');
  record.SetName(longName.c_str());
  // The field has 32 bytes: 31 characters are kept and the last byte is the NUL.
  EXPECT_EQ(record.name(), std::string(31, 'n'));
  EXPECT_EQ(bytes[31], 0);
  EXPECT_EQ(bytes[32], kFill);  // the second name is untouched
  const std::string longStem(50, 's');
  record.SetStem(longStem.c_str());
  EXPECT_EQ(record.stem(), std::string(40, 's'));
  // The stem covers bytes 511 to 551. The NUL is in the last of them, and 552 already belongs to
  // the bulletin time.
  EXPECT_EQ(bytes[511 + 40], 0);
  EXPECT_EQ(bytes[552], kFill);
}

TEST(CallerRecordTest, ATextFieldWithoutNulReadsItsWholeWidthOnly) {
  std::vector<uint8_t> bytes(620, 'x');
  const CallerRecord record(bytes.data());
  // The second name follows directly and is also filled with x, so a read that went on to the next
  // NUL would give more than 32 characters.
  EXPECT_EQ(record.name(), std::string(32, 'x'));
  EXPECT_EQ(record.secondName(), std::string(32, 'x'));
  EXPECT_EQ(record.stem(), std::string(41, 'x'));
  // The setter writes Y, but the getter takes an x as set too.
  EXPECT_TRUE(record.hasBulletinFile());
}

TEST(CallerRecordTest, ConferencesFollowTheMaskBits) {
  std::vector<uint8_t> bytes(620, 0);
  CallerRecord record(bytes.data());
  // Bits 0, 5 and 63 are the two ends and one between. The constant has to be 64 bits wide, as a
  // plain int cannot be shifted by 63.
  record.SetAccessMask((uint64_t{1} << 0) | (uint64_t{1} << 5) | (uint64_t{1} << 63));
  record.SetExcludeMask(uint64_t{1} << 5);
  EXPECT_TRUE(record.MayRead(0));
  EXPECT_FALSE(record.MayRead(1));
  // Conference 5 is excluded as well, yet it may still be read: the two masks are independent, and
  // a caller of these methods has to ask both.
  EXPECT_TRUE(record.MayRead(5));
  EXPECT_TRUE(record.MayRead(63));
  // In C++ a 64-bit value may not be shifted by 64, so the range has to be checked before the bit
  // is looked up.
  EXPECT_FALSE(record.MayRead(64));  // past the mask: never
  EXPECT_FALSE(record.MayRead(1000));
  EXPECT_TRUE(record.Excludes(5));
  EXPECT_FALSE(record.Excludes(0));
  EXPECT_FALSE(record.Excludes(64));
}

TEST(CallerRecordTest, OnlyTheOthersPrivateEchoFlagLetsThatMailIn) {
  std::vector<uint8_t> bytes(620, 0);
  CallerRecord record(bytes.data());
  // DFh is every bit except 20h, so no other flag opens this mail, not even all of them together.
  record.SetFlags(0xDF);
  EXPECT_FALSE(record.MayReceiveOthersPrivateEcho());
  record.SetFlags(0x20);
  EXPECT_TRUE(record.MayReceiveOthersPrivateEcho());
}

}  // namespace
}  // namespace qwk::test
