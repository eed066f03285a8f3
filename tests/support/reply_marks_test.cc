/*
 * Runs SubjectForMatching over a table of subjects and compares each result with the text expected
 * for it, so that a reply and the message it answers give the same text however many marks lead
 * the reply.
 */
#include "support/reply_marks.h"

#include <gtest/gtest.h>

namespace qwk {

// A mark is "Re" in either case, an optional ^ with digits, and a colon: "Re^12:Suggestion box"
// loses its first six characters.
TEST(ReplyMarksTest, MarksGoAndLettersAreUpperCased) {
  struct Case {
    const char* subject;
    const char* matching;
  } cases[] = {
      {"Suggestion box", "SUGGESTION BOX"},
      {"Re: Suggestion box", "SUGGESTION BOX"},
      {"RE: Suggestion box", "SUGGESTION BOX"},
      {"re:Suggestion box", "SUGGESTION BOX"},
      {"Re^2: Suggestion box", "SUGGESTION BOX"},
      {"Re^12:Suggestion box", "SUGGESTION BOX"},
      {"Re: Re: RE:  Suggestion box", "SUGGESTION BOX"},
      {"  Re: Suggestion box", "SUGGESTION BOX"},
      {"Re:", ""},
      {"", ""},
      // Not marks: the subject stays as it is.
      {"Reading list", "READING LIST"},
      {"Re Suggestion", "RE SUGGESTION"},
      {"Re^: odd", "RE^: ODD"},
      {"Rex: hello", "REX: HELLO"},
      {"Fwd: Re: news", "FWD: RE: NEWS"},
      // Only the leading marks; trailing blanks stay.
      {"Re: about Re: things ", "ABOUT RE: THINGS "},
      {"Re: \x84nderung", "\x84NDERUNG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubjectForMatching(c.subject), c.matching) << "subject \"" << c.subject << "\"";
  }
}

}  // namespace qwk
