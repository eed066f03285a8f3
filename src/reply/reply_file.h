// The reply file of a reply packet, read as one stream of 128-byte blocks:
// block 1 the BBS ID, then per reply a header block and its text blocks
// (the header's block count includes the header). The intake reads the
// headers and the delivery the text blocks from the same stream, so the
// next block the intake reads is the next reply's header. An incomplete
// block at the end of the file is never read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "packet/qwk_header.h"

namespace qwk {

// One block and a NUL after it, so that it can be handled as a string.
struct ReplyBlock {
  char bytes[kQwkBlockSize + 1] = {};
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes); }
};

// Reads the next whole block into `block` (the 129th byte stays NUL);
// false at the end of the file or at an incomplete block.
bool ReadReplyBlock(FILE* replyFile, ReplyBlock& block);

// The reply's block count, header included: the leading decimal number of
// the header's block field (blanks before it skipped); 0 when there is none.
// Counts beyond 16 bits are capped there: the text is read only as far as
// the file goes in any case.
uint32_t ReplyBlockCount(const QwkHeader& header);

// Reads the reply's text blocks (block count - 1 of them, stopping early at
// the end of the file). Each block is cleaned on its own: the NULs that pad
// it to its end are dropped, any other NUL byte is taken as a blank (it
// would otherwise end the block's text and lose what follows it), and E3h
// becomes a carriage return. Blanks at the end of a block stay when more text
// follows (a block boundary can fall inside a line); the text's trailing
// blanks go. A block is appended to *text while the text stays within
// `limit` characters, else dropped (but read).
void ReadReplyText(FILE* replyFile, const QwkHeader& header, size_t limit, std::string* text);

// Reads and drops the reply's text blocks.
void SkipReplyText(FILE* replyFile, const QwkHeader& header);

// A checksum of what the reply says and where it goes: its status,
// conference, addressee, subject and `text`, its text as ReadReplyText
// cleans it (without a limit). Two replies with the same one are stored
// alike.
uint32_t ReplyLikeness(const QwkHeader& header, const std::string& text);

// A 64-bit fingerprint of what a delivered reply said and where it went:
// its status, conference, reference number, addressee and subject (without
// their padding) and `text`, as for ReplyLikeness.
uint64_t ReplyDigest(const QwkHeader& header, const std::string& text);

constexpr size_t kNoTextLimit = static_cast<size_t>(-1);

}  // namespace qwk
