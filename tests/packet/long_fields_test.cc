// Long sender, addressee and subject at the top of a message text: the
// lines the packet writers put there and what the reply side reads back.
#include "packet/long_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace qwk::test {

namespace {

// LongFieldLines puts a sender, addressee or subject of more than 25 characters on a line of its
// own at the top of a text and closes the group with an empty line. ReadLongFields recognises such
// a group and returns the number of bytes it takes, and TakeLongFields also removes it from the
// text. The separator is a parameter, '|' or a carriage return here. The last test feeds the
// output of the writing side to the reading side.
const std::string k26(26, 'n');
// The 71st character differs from the others, so a cut one character too early shows as a missing
// t.
const std::string k71 = std::string(70, 's') + "t";

}  // namespace

TEST(LongFieldsTest, LinesOnlyForFieldsLongerThanTheHeaderHolds) {
  struct Case {
    const char* name;
    std::string from, to, subject, lines;
  } cases[] = {
      {"all short", "Ann", "Bob", "Hello", ""},
      {"exactly 25", std::string(25, 'f'), "Bob", std::string(25, 's'), ""},
      {"subject only", "Ann", "Bob", k26, "Subject: " + k26 + "|" + "|"},
      {"in order From To Subject", k26, k26 + "t", k26 + "s",
       "From: " + k26 + "|To: " + k26 + "t|Subject: " + k26 + "s||"},
      {"cut at 71", "Ann", "Bob", k71 + "XYZ", "Subject: " + k71 + "||"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongFieldLines(c.from.c_str(), c.to.c_str(), c.subject.c_str(), '|'), c.lines) << c.name;
  }
}

TEST(LongFieldsTest, ReadingTakesOnlyLinesThatStandFirstInOrderAndEndWithAnEmptyLine) {
  struct Case {
    const char* name;
    std::string text;
    // Bytes up to and including the empty line: "Subject: A long subject||" is 9 + 14 + 2 = 25.
    // Zero means the whole text is body and all three fields stay empty. A value that is cut still
    // takes its full line, hence 9 + 73 + 2 in that row.
    size_t taken;
    std::string from, to, subject;
  } cases[] = {
      {"none", "Hello|there|", 0, "", "", ""},
      {"subject", "Subject: A long subject of thirty chars|  |Hello|", 0, "", "", ""},
      {"subject, empty line", "Subject: A long subject|" "|Hello|", 25, "", "", "A long subject"},
      {"all three", "FROM: Ann|to: Bob Bobson|Subject: Hi there  ||Body", 46, "Ann", "Bob Bobson", "Hi there"},
      {"line feeds after separators", "To: Bob\r\n\r\nBody", 11, "", "Bob", ""},
      {"lines and nothing else", "To: Bob|Subject: S|", 19, "", "Bob", "S"},
      {"out of order", "Subject: S|To: Bob||Body", 0, "", "", ""},
      {"twice", "To: Bob|To: Ann||Body", 0, "", "", ""},
      {"not first", "|To: Bob||Body", 0, "", "", ""},
      {"other line between", "To: Bob|Hi|Subject: S||", 0, "", "", ""},
      {"no blank after the colon", "To:Bob||Body", 0, "", "", ""},
      {"value cut at 71", "Subject: " + k71 + "XY||", 9 + 73 + 2, "", "", k71},
      {"empty text", "", 0, "", "", ""},
      {"a line without a value", "To: ||Body", 0, "", "", ""},
      {"a line without a value, alone", "To: ", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    LongFields fields;
    // The separator is picked from the text itself: rows with a carriage return use that, the
    // others '|'.
    EXPECT_EQ(ReadLongFields(c.text.data(), c.text.size(), c.text.find('\r') != std::string::npos ? '\r' : '|', &fields),
              c.taken)
        << c.name;
    EXPECT_EQ(fields.from, c.from) << c.name;
    EXPECT_EQ(fields.to, c.to) << c.name;
    EXPECT_EQ(fields.subject, c.subject) << c.name;
  }
}

TEST(LongFieldsTest, WrittenLinesReadBackAndLeaveTheBody) {
  // The subject is exactly 71 long, the most that survives the round trip uncut.
  std::string text = LongFieldLines(k26.c_str(), (k26 + "t").c_str(), k71.c_str(), '\r') + "Body\r";
  LongFields fields = TakeLongFields(&text, '\r');
  EXPECT_EQ(fields.from, k26);
  EXPECT_EQ(fields.to, k26 + "t");
  EXPECT_EQ(fields.subject, k71);
  // The empty line goes with the field lines, so the body starts at its own first character.
  EXPECT_EQ(text, "Body\r");
}

}  // namespace qwk::test
