/*
 * Turns stored code page 437 text into UTF-8 for output. Shown walks the bytes once and writes a
 * caret pair, a table character or the byte itself; ShownText and ShownLines differ just in the
 * flag they hand it, and ShownColumn pads what ShownText gives. Utf8FromCp437 does the decoding
 * alone, so control bytes come through it unchanged.
 */
#include "board/terminal_text.h"

#include <cstdint>

namespace qwk::board {

namespace {

// Code page 437, bytes 80h to FFh, as Unicode code points.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// A 16-bit code needs three bytes at most: 00E9h becomes C3 A9, and 2500h becomes E2 94 80.
void AppendUtf8(uint16_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Shown(const std::string& text, bool keepLineEnds) {
  std::string out;
  // The byte must be unsigned: as a negative char, 80h would pass for a control character and
  // never reach the table.
  for (unsigned char c : text) {
    if (keepLineEnds && (c == '\n' || c == '\t')) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '^';
      // Adding 40h gives the caret letter: 1Bh becomes 5Bh, '['. A CR is shown as "^M" even where
      // line ends are kept.
      out += static_cast<char>(c + 0x40);
    } else if (c == 0x7F) {
      out += "^?";
    } else if (c >= 0x80) {
      AppendUtf8(kCp437High[c - 0x80], &out);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string Utf8FromCp437(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(kCp437High[c - 0x80], &out);
    }
  }
  return out;
}

std::string ShownText(const std::string& text) { return Shown(text, false); }

std::string ShownLines(const std::string& text) { return Shown(text, true); }

std::string ShownColumn(const std::string& text, size_t width) {
  std::string out = ShownText(text);
  size_t characters = 0;
  // Counts after the conversion, so a caret pair takes two places and a two-byte letter one.
  for (unsigned char c : out) {
    if ((c & 0xC0) != 0x80) ++characters;  // not a continuation byte
  }
  if (characters < width) out.append(width - characters, ' ');
  return out;
}

}  // namespace qwk::board
