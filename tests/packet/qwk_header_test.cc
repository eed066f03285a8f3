// The fixed layouts of the packet: the header block, MBF numbers and index
// entries, byte for byte.
#include "packet/qwk_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "packet/mbf.h"
#include "packet/ndx_record.h"

namespace qwk::test {

namespace {

// Checks the packet's fixed binary layouts against bytes written out by hand. The header tests
// unpack a full block and pack it again, which has to give the same 128 bytes. The number tests
// turn integers into MBF singles and back, and the index record test joins such a number with a
// conference byte. Bytes wraps raw memory with its length, so NULs take part in the comparisons.
std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A reply header as an offline reader writes it: every field filled, a NUL
// inside the subject, and a conference and logical number above 255.
using namespace std::string_literals;
// The s suffix on the subject's line keeps the NUL and what follows it; without it the block would
// come out short. Conference 300 is stored as 2C 01 and logical number 1234h as 34 12.
const std::string kBlock = "*"s + "42     " + "12-24-26" + "23:59" + "SYSOP                    " +
                           "John Doe                 " + "Re: test\0tail            "s +
                           "            " + "17      " + "3     " + "\xE1" + "\x2C\x01" +
                           "\x34\x12" + " ";

}  // namespace

TEST(QwkHeaderTest, UnpackGivesEveryFieldItsWidthAndANul) {
  ASSERT_EQ(kBlock.size(), kQwkBlockSize);
  QwkHeader h;
  QwkUnpackHeader(reinterpret_cast<const uint8_t*>(kBlock.data()), h);
  EXPECT_EQ(h.status, '*');
  EXPECT_STREQ(h.number, "42     ");
  EXPECT_STREQ(h.date, "12-24-26");
  EXPECT_STREQ(h.time, "23:59");
  EXPECT_STREQ(h.to, "SYSOP                    ");
  EXPECT_STREQ(h.from, "John Doe                 ");
  EXPECT_STREQ(h.subject, "Re: test");  // the reader's NUL ends it
  // The string comparison above stops at the NUL; this one shows that the bytes behind it are
  // kept, which packing back exactly depends on.
  EXPECT_EQ(std::string(h.subject, 25), std::string("Re: test\0tail            ", 25));
  EXPECT_STREQ(h.password, "            ");
  EXPECT_STREQ(h.reference, "17      ");
  EXPECT_STREQ(h.blocks, "3     ");
  EXPECT_EQ(h.active, 0xE1);
  EXPECT_EQ(h.conference, 300);
  EXPECT_EQ(h.logicalNumber, 0x1234);
  EXPECT_EQ(h.tag, ' ');
}

TEST(QwkHeaderTest, PackIsTheExactInverseOfUnpack) {
  QwkHeader h;
  QwkUnpackHeader(reinterpret_cast<const uint8_t*>(kBlock.data()), h);
  uint8_t block[kQwkBlockSize];
  // Filling with AAh first makes a byte that packing does not write stand out.
  std::memset(block, 0xAA, sizeof(block));
  QwkPackHeader(h, block);
  EXPECT_EQ(Bytes(block, sizeof(block)), kBlock);
}

TEST(QwkHeaderTest, PackLeavesNulsWhereAFieldIsShort) {
  QwkHeader h;
  h.status = '+';
  std::strcpy(h.number, "1");
  uint8_t block[kQwkBlockSize];
  std::memset(block, 0xAA, sizeof(block));
  QwkPackHeader(h, block);
  EXPECT_EQ(block[0], '+');
  EXPECT_EQ(Bytes(block + 1, 7), std::string("1\0\0\0\0\0\0", 7));
  // The rest of a short field comes out as NULs, not blanks and not the old AAh; the tag alone is
  // a blank by default.
  for (size_t i = 8; i < kQwkTagOffset; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(block[kQwkTagOffset], ' ');
}

TEST(MbfTest, IntegersBecomeExactMbfSingles) {
  struct Case {
    uint32_t value;
    // Mantissa with the low byte first, exponent last. 3 is 2 * 1.5: exponent 82h for the 2, and
    // 40h for the half. 16777217 needs 25 bits where a single has 24, so it becomes 2^24.
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},       {1, {0x00, 0x00, 0x00, 0x81}},
      {2, {0x00, 0x00, 0x00, 0x82}},       {3, {0x00, 0x00, 0x40, 0x82}},
      {130, {0x00, 0x00, 0x02, 0x88}},     {255, {0x00, 0x00, 0x7F, 0x88}},
      {32768, {0x00, 0x00, 0x00, 0x90}},   {65535, {0x00, 0xFF, 0x7F, 0x90}},
      {65536, {0x00, 0x00, 0x00, 0x91}},   {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
      {16777217, {0x00, 0x00, 0x00, 0x99}},  // beyond 2^24: nearest single
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    MbfFromInteger(c.value, out);
    EXPECT_EQ(Bytes(out, 4), Bytes(c.bytes, 4)) << c.value;
  }
}

TEST(MbfTest, EverySixteenBitValueReadsBack) {
  // The counter is wider than sixteen bits so that it can pass FFFFh and end the loop.
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    uint8_t out[4];
    MbfFromInteger(v, out);
    ASSERT_EQ(MbfToInteger(out), v);
  }
  // 80h in the third byte is the sign, so these bytes stand for -2. The result is -1 all the same:
  // it marks a negative number and is not its value.
  const uint8_t negative[4] = {0, 0, 0x80, 0x82};
  EXPECT_EQ(MbfToInteger(negative), -1);
  // Exponent 80h makes this 0.5, and the fraction is dropped.
  const uint8_t half[4] = {0, 0, 0, 0x80};
  EXPECT_EQ(MbfToInteger(half), 0);
}

TEST(NdxRecordTest, BlockAsMbfThenTheLowByteOfTheConference) {
  uint8_t out[kNdxRecordSize];
  // The cast keeps 300 - 256 = 44, which is 2Ch, so the full conference number cannot be had back
  // from a record.
  EncodeNdxRecord(NdxRecord{2, static_cast<uint8_t>(300)}, out);
  EXPECT_EQ(Bytes(out, sizeof(out)), std::string("\x00\x00\x00\x82\x2C", 5));
  NdxRecord back;
  ASSERT_TRUE(DecodeNdxRecord(out, back));
  EXPECT_EQ(back.blockNumber, 2u);
  EXPECT_EQ(back.conference, 0x2C);
}

}  // namespace qwk::test
