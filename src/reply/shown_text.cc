/*
 * Masks control bytes in a copy, comparing unsigned so bytes from 80h up stay.
 */
#include "reply/shown_text.h"

namespace qwk {

std::string ShownText(const char* text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

}  // namespace qwk
