/*
 * Checks which blanks survive when a reply's text is put together from 128-byte blocks. Blocks
 * pads the sample texts, ReadText passes them through ReadReplyText from memory, and the table
 * compares the results. Blanks count as text while more text follows and as padding at the end.
 */
#include "reply/reply_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qwk {
namespace {

// A reply's text blocks as a reader pads them: each block's bytes followed by
// `pad` up to 128.
std::string Blocks(const std::vector<std::string>& texts, char pad) {
  std::string bytes;
  for (const std::string& t : texts) {
    std::string block = t;
    // A text of exactly 128 bytes gets no padding; a longer one would be cut here.
    block.resize(kQwkBlockSize, pad);
    bytes += block;
  }
  return bytes;
}

std::string ReadText(const std::string& blocks, size_t limit) {
  QwkHeader header{};
  // The count includes the header's own block, so two text blocks give "3". The header itself is
  // not in the stream, which starts at the first text block.
  std::string count = std::to_string(blocks.size() / kQwkBlockSize + 1);
  std::memset(header.blocks, ' ', sizeof(header.blocks));
  std::memcpy(header.blocks, count.data(), count.size());
  // The stream reads the caller's bytes in place, so they must outlive the fclose below.
  FILE* f = fmemopen(const_cast<char*>(blocks.data()), blocks.size(), "rb");
  std::string text;
  ReadReplyText(f, header, limit, &text);
  std::fclose(f);
  return text;
}

TEST(ReplyTextTest, BlanksAtABlockBoundaryStayInsideTheTextAndGoAtItsEnd) {
  std::string first = std::string(123, 'a') + " word";  // 128 bytes: the blank
  std::string endsInBlanks = std::string(125, 'b') + "   ";
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    char pad;
    // With 101, the second block would start at byte 128, past the limit, so "zz" is dropped and
    // the blanks before it become trailing ones.
    size_t limit;
    std::string text;
  } cases[] = {
      {"a blank ending a block is kept before the next block's word",
       {std::string(127, 'x') + " ", "next"}, ' ', kNoTextLimit, std::string(127, 'x') + " next"},
      {"blanks ending a block are kept", {endsInBlanks, "c"}, ' ', kNoTextLimit, endsInBlanks + "c"},
      {"a whole block of blanks between text is kept",
       {"one", std::string(128, ' '), "two"}, ' ', kNoTextLimit,
       "one" + std::string(125 + 128, ' ') + "two"},
      {"a block filled to its end runs into the next", {first, "end"}, ' ', kNoTextLimit, first + "end"},
      {"NUL padding of the last block goes", {"last\xE3"}, '\0', kNoTextLimit, "last\r"},
      {"a text of blanks keeps one", {"   "}, ' ', kNoTextLimit, " "},
      {"a block beyond the limit is dropped with the blanks before it",
       {std::string(100, 'y') + "  ", "zz"}, ' ', 101, std::string(100, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadText(Blocks(c.blocks, c.pad), c.limit), c.text);
  }
}

}  // namespace
}  // namespace qwk
