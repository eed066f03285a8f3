/*
 * Runs a table of texts through TrimReplyText, which edits its buffer in place and returns the
 * length that remains.
 */
#include "reply/trim_reply_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qwk {

TEST(TrimReplyTextTest, DropsTrailingBlanksKeepsOneAndTurnsLineSeparatorsIntoReturns) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ABC   ", "ABC"},
      {"   ", " "},
      {"", ""},
      {"A\xE3" "B", "A\rB"},
      {"  lead kept \xE3  ", "  lead kept \r"},
      {"100% %s %d", "100% %s %d"},
      {std::string("mybbs") + std::string(123, ' '), "mybbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string buffer = c.in;
    buffer.push_back('\0');
    int16_t n = TrimReplyText(buffer.data());
    EXPECT_EQ(n, static_cast<int16_t>(c.out.size()));
    // Reading up to the first NUL shows that a shortened text was terminated again at its new end.
    EXPECT_EQ(std::string(buffer.c_str()), c.out);
  }
}

}  // namespace qwk
