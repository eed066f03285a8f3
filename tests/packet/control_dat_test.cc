// control.dat from its values and the board's identity read back from the
// template, with no board: what a template that is short, long or without
// its commas leaves. The bytes of both files for what the door lists are
// checked in tests/download/control_files*_test.cc.
#include "packet/control_dat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/text_mode.h"

namespace qwk::test {

namespace {

ControlDat SampleListing() {
  ControlDat dat;
  std::strcpy(dat.identity.bbsName, "Mirlow Test Board");
  std::strcpy(dat.identity.bbsPlace, "Springfield");
  std::strcpy(dat.identity.bbsPhone, "555-0100");
  std::strcpy(dat.identity.bbsId, "MTEST");
  dat.written.tm_year = 94;
  dat.written.tm_mon = 3;
  dat.written.tm_mday = 2;
  dat.written.tm_hour = 14;
  dat.written.tm_min = 5;
  dat.written.tm_sec = 9;
  dat.callerName = "John Doe";
  dat.messageCount = 5;
  dat.conferences = {{0, "Private Email", true, "PL"},
                     {1, "Sysop Stuff And More", false, "OL"},
                     {7, "FIDO.GENERAL.CHAT", true, "XER"}};
  return dat;
}

}  // namespace

TEST(ControlDatTest, AListingWithoutConferencesCountsNone) {
  ControlDat dat = SampleListing();
  dat.conferences.clear();
  std::string bytes = EncodeControlDat(dat);
  EXPECT_NE(bytes.find("JOHN DOE\r\n\r\n0\r\n5\r\n0\r\nHELLO.TXT\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(EncodeToReader(dat), "");
}

// What the door writes, start-up reads back unchanged.
TEST(ControlDatTest, TheIdentityReadsBackFromWhatIsWritten) {
  ControlDat dat = SampleListing();
  std::strcpy(dat.identity.sysopName, "Jane Roe");
  std::strcpy(dat.identity.sysopSecondName, "JR,the second");
  std::strcpy(dat.identity.bbsNumber, "12345");
  ControlTemplate back;
  std::vector<ControlTemplateProblem> problems;
  ParseControlTemplate(TextModeRead(EncodeControlDat(dat)), &back, &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_STREQ(back.bbsName, dat.identity.bbsName);
  EXPECT_STREQ(back.bbsPlace, dat.identity.bbsPlace);
  EXPECT_STREQ(back.bbsPhone, dat.identity.bbsPhone);
  EXPECT_STREQ(back.sysopName, "Jane Roe");
  EXPECT_STREQ(back.sysopSecondName, "JR,the second");
  EXPECT_STREQ(back.bbsNumber, "12345");
  EXPECT_STREQ(back.bbsId, "MTEST");
}

TEST(ControlDatTest, TemplatesAmiss) {
  const std::string name78(78, 'N');
  struct Case {
    const char* what;
    std::string text;
    ControlTemplate expected;
    std::vector<int> problemLines;
  } cases[] = {
      {"whole", "Board\nPlace\n555\nJane,JR\n42,ID\nmore\n", {"Board", "Place", "555", "Jane", "JR", "42", "ID"}, {}},
      {"without the pairs' commas", "Board\nPlace\n555\nJane JR\n42 ID\n",
       {"Board", "Place", "555", "Sysop", "SYSOP", "00000", "mirlow"}, {4, 5}},
      {"ending after line 2", "Board\nPlace", {"Board", "Place", "", "Sysop", "SYSOP", "00000", "mirlow"}, {3, 4, 5}},
      {"empty", "", {"", "", "", "Sysop", "SYSOP", "00000", "mirlow"}, {1, 2, 3, 4, 5}},
      {"fields past their room", "B\nP\n5\nA Sysop Name Longer Than Its Room,SECOND NAME PAST ITS ROOM\n123456,ABCDEFGHIJ\n",
       {"B", "P", "5", "A Sysop Name Longer Than Its Ro", "SECOND NAME PAST IT", "12345", "ABCDEFGH"}, {4, 4, 5, 5}},
      // A telephone line past 18 characters: its rest is line 4, and the
      // lines after it move down one.
      {"a long telephone number", "B\nP\n+1 555 0100 1234 99\nJane,JR\n42,ID\n",
       {"B", "P", "+1 555 0100 1234 9", "Sysop", "SYSOP", "Jane", "JR"}, {3, 4}},
      // A name of exactly 78 characters leaves its line end as an empty
      // line 2.
      {"a name that fills its line", name78 + "\nPlace\n555\nJane,JR\n42,ID\n",
       {"", "", "Place", "Sysop", "SYSOP", "Jane", "JR"}, {1, 4}},
  };
  std::strcpy(cases[6].expected.bbsName, name78.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlTemplate t;
    std::strcpy(t.bbsId, "stale");
    std::vector<ControlTemplateProblem> problems;
    ParseControlTemplate(c.text, &t, &problems);
    EXPECT_STREQ(t.bbsName, c.expected.bbsName);
    EXPECT_STREQ(t.bbsPlace, c.expected.bbsPlace);
    EXPECT_STREQ(t.bbsPhone, c.expected.bbsPhone);
    EXPECT_STREQ(t.sysopName, c.expected.sysopName);
    EXPECT_STREQ(t.sysopSecondName, c.expected.sysopSecondName);
    EXPECT_STREQ(t.bbsNumber, c.expected.bbsNumber);
    EXPECT_STREQ(t.bbsId, c.expected.bbsId);
    std::vector<int> lines;
    for (const ControlTemplateProblem& p : problems) {
      lines.push_back(p.line);
      EXPECT_FALSE(p.what.empty());
    }
    EXPECT_EQ(lines, c.problemLines);
  }
}

}  // namespace qwk::test
