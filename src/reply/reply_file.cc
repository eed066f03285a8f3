#include "reply/reply_file.h"

#include <cstring>

#include "support/checksum.h"

namespace qwk {

bool ReadReplyBlock(FILE* replyFile, ReplyBlock& block) {
  size_t n = std::fread(block.bytes, 1, kQwkBlockSize, replyFile);
  block.bytes[kQwkBlockSize] = '\0';
  return n == kQwkBlockSize;
}

uint32_t ReplyBlockCount(const QwkHeader& header) {
  const char* p = header.blocks;
  while (*p == ' ') ++p;
  uint32_t count = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    count = count * 10 + static_cast<uint32_t>(*p - '0');
    if (count > 0xFFFF) return 0xFFFF;
  }
  return count;
}

void ReadReplyText(FILE* replyFile, const QwkHeader& header, size_t limit, std::string* text) {
  uint32_t count = ReplyBlockCount(header);
  ReplyBlock block;
  // Blanks that ended the last block appended: they belong to the text only
  // when more of it follows (a block boundary may fall between two words),
  // and are padding when nothing does.
  size_t pendingBlanks = 0;
  for (uint32_t k = 1; k < count; ++k) {
    if (!ReadReplyBlock(replyFile, block)) break;
    if (!text) continue;
    // NULs that pad the block to its end are no text: a block of them alone
    // adds nothing.
    size_t used = kQwkBlockSize;
    while (used > 0 && block.bytes[used - 1] == '\0') --used;
    if (used == 0) continue;
    for (size_t i = 0; i < used; ++i) {
      if (block.bytes[i] == '\0') block.bytes[i] = ' ';
      if (static_cast<uint8_t>(block.bytes[i]) == kQwkLineEnd) block.bytes[i] = '\r';
    }
    size_t length = used;
    while (length > 0 && block.bytes[length - 1] == ' ') --length;
    if (text->size() + pendingBlanks + length > limit) {
      pendingBlanks = 0;
      continue;
    }
    if (length == 0) {
      pendingBlanks += used;
      continue;
    }
    text->append(pendingBlanks, ' ');
    text->append(block.bytes, length);
    pendingBlanks = used - length;
  }
  // A text of blanks alone keeps one, as a single block of them always has.
  if (text && text->empty() && pendingBlanks > 0) text->push_back(' ');
}

uint32_t ReplyLikeness(const QwkHeader& header, const std::string& text) {
  uint8_t where[3] = {static_cast<uint8_t>(header.status), static_cast<uint8_t>(header.conference),
                      static_cast<uint8_t>(header.conference >> 8)};
  uint32_t hash = Checksum(where, sizeof(where));
  hash = Checksum(header.to, sizeof(header.to), hash);
  hash = Checksum(header.subject, sizeof(header.subject), hash);
  return Checksum(text, hash);
}

uint64_t ReplyDigest(const QwkHeader& header, const std::string& text) {
  // Each part ends in a NUL, so that no two different replies run together
  // into the same bytes.
  auto field = [](const char* f, size_t width) {
    std::string s(f, strnlen(f, width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s + '\0';
  };
  std::string where = std::string(1, header.status) + std::to_string(header.conference) + '\0';
  uint64_t hash = Checksum64(where.data(), where.size());
  // The message it answers belongs to where it goes: a conversation, the
  // sender of a netmail.
  std::string reference = field(header.reference, kQwkReferenceWidth);
  std::string to = field(header.to, kQwkToWidth), subject = field(header.subject, kQwkSubjectWidth);
  hash = Checksum64(reference.data(), reference.size(), hash);
  hash = Checksum64(to.data(), to.size(), hash);
  hash = Checksum64(subject.data(), subject.size(), hash);
  return Checksum64(text.data(), text.size(), hash);
}

void SkipReplyText(FILE* replyFile, const QwkHeader& header) {
  ReadReplyText(replyFile, header, 0, nullptr);
}

}  // namespace qwk
