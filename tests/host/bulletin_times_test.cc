// The bulletin pointer file's codec.
#include "host/bulletin_times.h"

#include <gtest/gtest.h>

namespace qwk::test {

// Encodes sixteen times as four bytes each, lowest byte first, then decodes files of several
// lengths to show that only whole times are taken and the other entries stay untouched.
TEST(BulletinTimesTest, TimesGoOutLittleEndianAndComeBackAsFarAsTheFileHoldsThem) {
  int32_t times[kBulletinCount];
  for (int k = 0; k < kBulletinCount; ++k) times[k] = 765292709 + k;
  times[3] = -1;
  std::string bytes = EncodeBulletinTimes(times);
  ASSERT_EQ(bytes.size(), kBulletinTimesSize);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xA5\x70\x9D\x2D", 4));
  EXPECT_EQ(bytes.substr(12, 4), std::string("\xFF\xFF\xFF\xFF", 4));

  struct Case {
    // Ten bytes hold two whole times, and the two bytes left over are ignored, as are three bytes
    // past the full size.
    size_t size;  // bytes of the file read
    int whole;    // times taken from it
  } cases[] = {{kBulletinTimesSize, 16}, {kBulletinTimesSize + 3, 16}, {10, 2}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string file = bytes;
    file.resize(c.size, '\x7F');
    int32_t back[kBulletinCount];
    // The 42 marks entries the decoder must not write.
    for (int32_t& t : back) t = 42;
    EXPECT_EQ(DecodeBulletinTimes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), back), c.whole);
    for (int k = 0; k < kBulletinCount; ++k) EXPECT_EQ(back[k], k < c.whole ? times[k] : 42) << k;
  }
}

}  // namespace qwk::test
