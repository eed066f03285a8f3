// FidoNet addresses, kludge lines and the sender of a stored netmail.
#include "areas/message_kludges.h"

#include <gtest/gtest.h>

#include "areas/fido_address.h"
#include "areas/stored_message.h"

namespace qwk {

// The zone must lie in 1 to 32767 and the net in 1 to 65535, while node and point may be 0. Blanks
// around the address and leading zeros are accepted, but anything else left over after the last
// number refuses the whole text.
TEST(FidoAddressTest, AddressesAreReadWholeOrNotAtAll) {
  struct Case {
    const char* text;
    bool ok;
    FidoAddress address;
  } cases[] = {
      {"2:250/12", true, {2, 250, 12, 0}},
      {"1:234/5.6", true, {1, 234, 5, 6}},
      {" 3:633/267.0 ", true, {3, 633, 267, 0}},
      {"32767:65535/65535.65535", true, {32767, 65535, 65535, 65535}},
      {"0:250/12", false, {}},       // zone 0 routes nowhere
      {"2:0/0", false, {}},          // nor net 0
      {"32768:1/1", false, {}},
      {"2:65536/1", false, {}},
      {"2:250", false, {}},
      {"2:250/", false, {}},
      {"2:250/12.", false, {}},
      {"2:250/12/3", false, {}},
      {"2:250/12 x", false, {}},
      {"250/12", false, {}},
      {"", false, {}},
      {"2:250/12@fidonet", false, {}},
      {"002:0250/0012", true, {2, 250, 12, 0}},
      {"2:250/123456", false, {}},
  };
  for (const Case& c : cases) {
    // The nines show that a successful parse writes all four numbers: "2:250/12" must set the
    // point to 0, not leave it at 9. After a refusal only the result is checked, not what the
    // address then holds.
    FidoAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseFidoAddress(c.text, &a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
  EXPECT_EQ(FidoAddressText({2, 250, 12, 0}), "2:250/12");
  EXPECT_EQ(FidoAddressText({1, 234, 5, 6}), "1:234/5.6");
}

TEST(MessageKludgesTest, KludgesAreFoundByNameOnTheirOwnLines) {
  // Carriage return, line feed and 0x8D each end a kludge line here. MSGIDX and the MSGID without
  // its 0x01 byte are decoys that must not match. The literal is split before FMPT because a hex
  // escape takes in every hex digit after it, and F is one.
  std::string text = "\x01INTL 1:234/5 2:250/12\r\x01MSGID: 1:234/5 0000abcd \r\x01MSGIDX: no\r"
                     "MSGID: not a kludge\r\x01" "FMPT 3\n\x01TOPT 4\x8Dtext\r";
  std::string v;
  ASSERT_TRUE(FindKludge(text, "INTL", &v));
  EXPECT_EQ(v, "1:234/5 2:250/12");
  ASSERT_TRUE(FindKludge(text, "MSGID", &v));
  EXPECT_EQ(v, "1:234/5 0000abcd");
  ASSERT_TRUE(FindKludge(text, "FMPT", &v));
  EXPECT_EQ(v, "3");
  ASSERT_TRUE(FindKludge(text, "TOPT", &v));
  EXPECT_EQ(v, "4");
  EXPECT_FALSE(FindKludge(text, "REPLY", &v));
  // A name that runs to the end of the text with no value after it does not count as found.
  EXPECT_FALSE(FindKludge("\x01MSGID", "MSGID", &v));

  // MSGID is written with a colon after its name and INTL without one, so the name decides the
  // form of the line.
  EXPECT_EQ(KludgeLine("MSGID", "2:250/12 00000001"), "\x01MSGID: 2:250/12 00000001\r");
  EXPECT_EQ(KludgeLine("INTL", "1:2/3 2:250/12"), "\x01INTL 1:2/3 2:250/12\r");
  // The serial becomes eight lowercase hex digits, padded with zeros, so 1 gives 00000001. An
  // empty reply id leaves out the whole REPLY line.
  EXPECT_EQ(PostKludges({2, 250, 12, 0}, 0x5f3a1b2c, "1:234/5 0000abcd"),
            "\x01MSGID: 2:250/12 5f3a1b2c\r\x01REPLY: 1:234/5 0000abcd\r\x01" "CHRS: CP437 2\r"
            "\x01PID: MirlowQWK 2.10\r");
  EXPECT_EQ(PostKludges({2, 250, 12, 0}, 1, ""),
            "\x01MSGID: 2:250/12 00000001\r\x01" "CHRS: CP437 2\r\x01PID: MirlowQWK 2.10\r");
}

TEST(MessageKludgesTest, TheTextsOwnTearLineIsFoundOnlyAsItsLastLine) {
  struct Case {
    const char* text;
    // The offset just past the tear line, its carriage return included if it has one:
    // "Hello\r---\r" gives 6 + 3 + 1 = 10. Blank lines after the tear line are allowed but not
    // counted, which is why the second row also ends at 32.
    size_t end;  // npos: none
  } cases[] = {
      {"Hello\r--- MultiMail/Linux v0.52\r", 32},
      {"Hello\r--- MultiMail/Linux v0.52\r\r \r", 32},
      {"Hello\r---\r", 10},
      {"Hello\r--- X", 11},
      {"Hello\r----------\r", std::string::npos},
      {"Hello\r--- X\rmore text\r", std::string::npos},
      {"Hello\r---X\r", std::string::npos},
      {"Hello\r", std::string::npos},
      {"", std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(TearLineEnd(c.text), c.end) << c.text;
}

// INTL is asked first, and its second address is the origin. Without a usable INTL the header's
// net and node are taken, with the zone from MSGID or else the board's. With no header numbers
// either, MSGID's address serves without its point, so 3:633/267.4 becomes 3:633/267. A point
// comes from FMPT in both the INTL and the header case.
TEST(MessageKludgesTest, ANetmailsSenderComesFromItsKludgesOrItsHeader) {
  struct Case {
    const char* name;
    uint16_t origNet, origNode;
    const char* text;
    bool ok;
    FidoAddress sender;
  } cases[] = {
      {"INTL origin, FMPT point", 250, 20, "\x01INTL 2:250/12 1:234/5\r\x01" "FMPT 7\rHi\r", true, {1, 234, 5, 7}},
      {"header in the board's zone", 250, 20, "Hi\r", true, {2, 250, 20, 0}},
      {"header, MSGID's zone", 234, 5, "\x01MSGID: 1:234/5 0000abcd\rHi\r", true, {1, 234, 5, 0}},
      {"no header, MSGID", 0, 0, "\x01MSGID: 3:633/267.4 0000abcd\rHi\r", true, {3, 633, 267, 0}},
      {"header point in FMPT", 250, 20, "\x01" "FMPT 2\rHi\r", true, {2, 250, 20, 2}},
      {"nothing to go by", 0, 0, "Hi\r", false, {}},
      {"a damaged INTL: the header", 250, 20, "\x01INTL nonsense\rHi\r", true, {2, 250, 20, 0}},
  };
  for (const Case& c : cases) {
    StoredMessage m;
    m.origNet = c.origNet;
    m.origNode = c.origNode;
    m.text = c.text;
    FidoAddress a;
    // The 2 is the board's own zone, which fills in for a header that carries only net and node.
    EXPECT_EQ(NetmailSender(m, 2, &a), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(a, c.sender) << c.name << ": " << FidoAddressText(a);
    }
  }
}

// INTL names the destination first and the sender second, both without points; FMPT and TOPT carry
// those. Within one zone and without points no line is needed. A point at the destination brings
// INTL along even in the same zone, as 2:250/20.3 shows.
TEST(MessageKludgesTest, AddressingLinesAcrossZonesAndToPoints) {
  FidoAddress board{2, 250, 12, 0};
  EXPECT_EQ(NetmailKludges(board, {2, 250, 20, 0}), "");
  EXPECT_EQ(NetmailKludges(board, {1, 234, 5, 0}), "\x01INTL 1:234/5 2:250/12\r");
  EXPECT_EQ(NetmailKludges(board, {2, 250, 20, 3}), "\x01INTL 2:250/20 2:250/12\r\x01TOPT 3\r");
  EXPECT_EQ(NetmailKludges({2, 250, 12, 1}, {1, 234, 5, 3}),
            "\x01INTL 1:234/5 2:250/12\r\x01" "FMPT 1\r\x01TOPT 3\r");
}

}  // namespace qwk
