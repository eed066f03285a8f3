/*
 * Trims first and translates after, so an E3h byte at the end stops the trimming and stays as a
 * carriage return.
 */
#include "reply/trim_reply_text.h"

#include <cstring>

#include "packet/qwk_header.h"

namespace qwk {

int16_t TrimReplyText(char* text) {
  size_t n = std::strlen(text);
  if (n == 0) return 0;
  while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<uint8_t>(text[i]) == kQwkLineEnd) text[i] = '\r';
  }
  return static_cast<int16_t>(n);
}

}  // namespace qwk
