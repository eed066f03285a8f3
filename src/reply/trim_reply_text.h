// The clean-up every text taken from a reply goes through: the BBS ID block,
// the addressee, the subject and each text block.
#pragma once

#include <cstdint>

namespace qwk {

// Cleans the NUL-terminated `text` in place and returns its new length:
// trailing blanks go (the first character always stays, so a text of
// blanks keeps one blank), and every E3h byte, the QWK line separator,
// becomes a carriage return.
int16_t TrimReplyText(char* text);

}  // namespace qwk
