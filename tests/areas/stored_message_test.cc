// The stored-message header and file.
#include "areas/stored_message.h"

#include "areas/stored_message_fixture.h"

namespace qwk::test {

// The header is 190 bytes: text fields at 0, 36, 72 and 144, then two-byte numbers from 164 on,
// with the text right behind. Every number has its own value, so two swapped fields cannot pass.
TEST_F(StoredMessageTest, HeaderLayoutIsExact) {
  StoredMessage m;
  CopyBounded(m.from, "John Doe", 35);
  CopyBounded(m.to, "Mary Smith", 35);
  CopyBounded(m.subject, "Hello", 71);
  CopyBounded(m.date, "02 Apr 94  13:05:09", 19);
  m.timesRead = 0x0102;
  m.destNode = 0x0304;
  m.origNode = 0x0506;
  m.cost = 0x0708;
  m.origNet = 0x090A;
  m.destNet = 0x0B0C;
  m.fill[7] = 0xEE;
  m.replyTo = 0x0D0E;
  m.attribute = 0x0101;
  m.nextReply = 0x0F10;
  m.text = "Hi\r";
  std::string bytes = EncodeStoredMessage(m);
  // 190 bytes of header plus the 3 of "Hi\r"; no NUL is added after the text.
  ASSERT_EQ(bytes.size(), 193u);
  EXPECT_EQ(bytes.substr(0, 9), std::string("John Doe\0", 9));
  EXPECT_EQ(bytes.substr(36, 11), std::string("Mary Smith\0", 11));
  EXPECT_EQ(bytes.substr(72, 6), std::string("Hello\0", 6));
  EXPECT_EQ(bytes.substr(144, 20), std::string("02 Apr 94  13:05:09\0", 20));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(DecodeFixed16(b + 164), 0x0102);
  EXPECT_EQ(DecodeFixed16(b + 166), 0x0304);
  EXPECT_EQ(DecodeFixed16(b + 168), 0x0506);
  EXPECT_EQ(DecodeFixed16(b + 170), 0x0708);
  EXPECT_EQ(DecodeFixed16(b + 172), 0x090A);
  EXPECT_EQ(DecodeFixed16(b + 174), 0x0B0C);
  // The fill bytes start at 176, after destNet, so fill[7] is the byte at 183, just before replyTo
  // at 184.
  EXPECT_EQ(b[183], 0xEE);
  EXPECT_EQ(DecodeFixed16(b + 184), 0x0D0E);
  EXPECT_EQ(DecodeFixed16(b + 186), 0x0101);
  EXPECT_EQ(DecodeFixed16(b + 188), 0x0F10);
  EXPECT_EQ(bytes.substr(190), "Hi\r");

  StoredMessage back;
  DecodeStoredHeader(b, &back);
  EXPECT_STREQ(back.to, "Mary Smith");
  EXPECT_EQ(back.origNet, 0x090A);
  EXPECT_EQ(back.fill[7], 0xEE);

  // Text fields without a NUL are read within their width only.
  std::string full(190, 'x');
  // With no NUL anywhere, the 36-byte from field gives 35 characters and the 20-byte date 19,
  // since the last place is kept for the terminator.
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(full.data()), &back);
  EXPECT_EQ(std::strlen(back.from), 35u);
  EXPECT_EQ(std::strlen(back.date), 19u);
}

}  // namespace qwk::test
