// What a text-mode stream of the file layer (platform/dos.h) reads from a
// file's bytes, for tests of the parsers that take that text: each CR LF as
// one LF, a lone CR kept, nothing from a Ctrl-Z on.
#pragma once

#include <string>

namespace qwk {

inline std::string TextModeRead(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

}  // namespace qwk
