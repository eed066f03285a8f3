// messages.dat as the message writer leaves it, byte for byte.
#include "packet/messages_file.h"

#include "packet/qwk_header.h"
#include "packet_fixture.h"

namespace qwk::test {

namespace {

using namespace std::string_literals;

// Messages are written through the fixture and messages.dat is compared with bytes laid out by
// hand. A message is a 128-byte header block, then the prefix and the text with carriage returns
// turned into E3h, filled up to a whole block. door->packet carries the next block, the message
// count, the logical number and the last date from one Write to the next. MessagesBytes closes the
// file before reading it, so a Write after that opens it anew and empties it.
const std::string kSpaces(128, ' ');
// Gives at most 128 blanks, since substr stops at the end of kSpaces.
std::string Spaces(size_t n) { return kSpaces.substr(0, n); }

class MessagesFileTest : public PacketFixture {};

}  // namespace

TEST_F(MessagesFileTest, ProducerBlockIsTheSignatureAndBlanks) {
  OpenMessages();
  WriteProducerBlock(messages);
  std::string bytes = MessagesBytes();
  ASSERT_EQ(bytes.size(), 128u);
  // The signature has 33 characters, and 95 blanks fill the block to 128.
  EXPECT_EQ(bytes, "Produced by Mirlow QWK Mail Door." + Spaces(95));
}

TEST_F(MessagesFileTest, PrivateEmailHeaderAndBodyByteForByte) {
  // The time is packed as hour * 128 + minute, so this value prints as 13:05.
  Write('+', 0, 34426, 13 * 128 + 5, "john doe", "Sysop", "Hello there", 0, 0, "Hi\rBye\r",
        "Private Email\xE3");
  // After the E1h come conference 0 and logical number 1, two bytes each with the low byte first,
  // then the blank tag. The pieces holding NULs need the s suffix, or they would end at the first
  // NUL.
  std::string expected =
      // header
      "+"s + "0      " + "04-02-94" + "13:05" + "JOHN DOE                 " +
      "SYSOP                    " + "Hello there              " + "            " + "0       " +
      "2     " + "\xE1" + "\x00\x00"s + "\x01\x00"s + " " +
      // body: 21 bytes, then E3h and 106 blanks
      "Private Email\xE3" + "Hi\xE3" + "Bye\xE3" + "\xE3" + Spaces(106);
  ASSERT_EQ(expected.size(), 256u);
  EXPECT_EQ(MessagesBytes(), expected);
}

TEST_F(MessagesFileTest, PublicMessageFieldsAndNegativeNumbers) {
  // -32768 is the longest number an int16_t can give and still leaves one blank in its
  // seven-character field. 3003 is 23 * 128 + 59, the last minute of the day.
  Write(' ', -32768, 46378, 3003, "All", "Anonymous", "lower case kept", 32767, 300, "", "");
  std::string bytes = MessagesBytes();
  // Without prefix and text there is no body block at all, and the block count is 1.
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(0, 21), " -32768 12-22-2623:59");
  EXPECT_EQ(bytes.substr(21, 25), "ALL                      ");
  EXPECT_EQ(bytes.substr(46, 25), "ANONYMOUS                ");
  EXPECT_EQ(bytes.substr(71, 25), "lower case kept          ");
  EXPECT_EQ(bytes.substr(108, 14), "32767   1     ");
  // Conference 300 is 012Ch, stored as 2C 01, followed by logical number 1.
  EXPECT_EQ(bytes.substr(122), "\xE1\x2C\x01\x01\x00 "s);
}

TEST_F(MessagesFileTest, NamesAreCutToTwentyFiveAndOnlyAsciiLettersUpperCased) {
  Write(' ', 1, 34426, 0, "abcdefghijklmnopqrstuvwxyz1234", "j\xE9r\xF4me", "A Subject That Is Longer Than 25",
        0, 1, "", "");
  std::string bytes = MessagesBytes();
  EXPECT_EQ(bytes.substr(21, 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // The bytes E9h and F4h pass unchanged while the letters around them are upper-cased; the
  // subject below is cut but keeps its case.
  EXPECT_EQ(bytes.substr(46, 25), "J\xE9R\xF4ME" + Spaces(19));
  EXPECT_EQ(bytes.substr(71, 25), "A Subject That Is Longer ");
}

// The block count and the completion of the last block, by body length
// (prefix and text together).
TEST_F(MessagesFileTest, BlockCountAndPaddingByBodyLength) {
  struct Case {
    std::string prefix, text;
    const char* blocks;
    std::string body;  // what follows the header
  };
  // A body that ends exactly on a block boundary gets nothing added. Any other gets one E3h and
  // then blanks: 129 characters + E3h + 126 blanks make 256, two body blocks and the header, so 3.
  // With 255 characters the E3h alone fills the block.
  const Case cases[] = {
      {"", "", "1     ", ""},
      {"", std::string(128, 'x'), "2     ", std::string(128, 'x')},
      {"", std::string(129, 'x'), "3     ", std::string(129, 'x') + "\xE3" + Spaces(126)},
      {"\xE3", std::string(127, 'x'), "2     ", "\xE3" + std::string(127, 'x')},
      {"Message 1 Response 0\xE3", "", "2     ", "Message 1 Response 0\xE3\xE3" + Spaces(106)},
      {"", std::string(255, 'x'), "3     ", std::string(255, 'x') + "\xE3"},
      // A text ending in a carriage return: the converted return, then padding.
      {"", "line\r", "2     ", "line\xE3\xE3" + Spaces(122)},
      // Line feeds stay; only returns are converted.
      {"", "a\r\nb", "2     ", "a\xE3\nb\xE3" + Spaces(123)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks + (" prefix " + std::to_string(c.prefix.size())) + " text " +
                 std::to_string(c.text.size()));
    std::remove((dir / "messages.dat").c_str());
    // Each case needs fresh counters, because nextBlock is checked against the size of a file
    // holding one message.
    door->packet = PacketCounters{};
    Write(' ', 1, 34426, 0, "ALL", "X", "S", 0, 1, c.text, c.prefix.c_str());
    std::string bytes = MessagesBytes();
    ASSERT_EQ(bytes.size() % 128, 0u);
    EXPECT_EQ(bytes.substr(116, 6), c.blocks);
    EXPECT_EQ(bytes.substr(128), c.body);
    // nextBlock starts at 2 although no producer block is written here, so the sum is 2 plus the
    // blocks in the file.
    EXPECT_EQ(door->packet.nextBlock, 2 + bytes.size() / 128);
  }
}

TEST_F(MessagesFileTest, CountersAdvanceAndTheDateUsedIsRecorded) {
  Write('+', 0, 34426, 13 * 128 + 5, "JOHN DOE", "SYSOP", "one", 0, 0, std::string(200, 'a'), "");
  EXPECT_EQ(door->packet.nextBlock, 5);
  EXPECT_EQ(door->packet.messageCount, 1);
  EXPECT_EQ(door->packet.nextLogical, 2);
  EXPECT_EQ(door->packet.lastDay, 34426);
  EXPECT_EQ(door->packet.lastTime, 13 * 128 + 5);

  // Day 0: the clock's date and time.
  clock.Set(765295509);  // 2 April 1994 14:05:09 UTC
  // With day 0 the time passed in, 3003, is ignored as well: header and counters show 14:05 from
  // the clock.
  Write(' ', 7, 0, 3003, "ALL", "SYSOP", "two", 0, 3, "short", "");
  EXPECT_EQ(door->packet.nextBlock, 7);
  EXPECT_EQ(door->packet.messageCount, 2);
  EXPECT_EQ(door->packet.nextLogical, 3);
  EXPECT_EQ(door->packet.lastDay, 34426);
  EXPECT_EQ(door->packet.lastTime, 14 * 128 + 5);

  std::string bytes = MessagesBytes();
  ASSERT_EQ(bytes.size(), 5u * 128);
  EXPECT_EQ(bytes.substr(125, 2), "\x01\x00"s);
  // The first message takes three blocks, so the second header starts at byte 384.
  const std::string second = bytes.substr(3 * 128, 128);
  EXPECT_EQ(second.substr(8, 13), "04-02-9414:05");
  // Conference 3, then logical number 2, as the second message of the packet.
  EXPECT_EQ(second.substr(123, 4), "\x03\x00\x02\x00"s);
}

TEST_F(MessagesFileTest, BlockNumbersGoOnPastSixteenBits) {
  // A packet of more than 65535 blocks: the next header's block number (the
  // one its index entry carries) must not wrap to the start of the file.
  door->packet.nextBlock = 65535;
  // One header and two full body blocks: 65535 + 3 = 65538. In sixteen bits that would come out as
  // 2.
  Write(' ', 1, 34426, 0, "ALL", "SYSOP", "big", 0, 1, std::string(256, 'b'), "");
  EXPECT_EQ(door->packet.nextBlock, 65538u);
}

TEST_F(MessagesFileTest, TheWriterConvertsReturnsInTheCallersBuffer) {
  OpenMessages();
  // This must be a writable array, because the writer replaces the returns in place; the fixture's
  // Write passes a copy for the same reason.
  char text[] = "a\rb\r";
  QwkWriteMessage(door->dos(), door->packet, messages,
                  {.number = 1, .dayNumber = 34426, .to = "ALL", .from = "X", .subject = "S", .conference = 1, .text = text});
  // The literal is split because a hex escape takes in every hex digit after it, and b is one.
  EXPECT_STREQ(text, "a\xE3" "b\xE3");
}

TEST_F(MessagesFileTest, HeadersReadBackThroughTheUnpacker) {
  Write('+', 12, 36526, 0, "Jane", "Joe", "Re: lunch", 11, 0, "text", "Private Email\xE3");
  std::string bytes = MessagesBytes();
  QwkHeader h;
  QwkUnpackHeader(reinterpret_cast<const uint8_t*>(bytes.data()), h);
  EXPECT_EQ(h.status, '+');
  // Unpacked fields keep their trailing blanks, so whoever wants the number has to allow for them.
  EXPECT_STREQ(h.number, "12     ");
  EXPECT_STREQ(h.date, "01-01-00");
  EXPECT_STREQ(h.time, "00:00");
  EXPECT_STREQ(h.to, "JANE                     ");
  EXPECT_STREQ(h.reference, "11      ");
  EXPECT_STREQ(h.blocks, "2     ");
  EXPECT_EQ(h.logicalNumber, 1);
}

}  // namespace qwk::test
