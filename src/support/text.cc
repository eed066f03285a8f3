/*
 * Handles text byte by byte without the locale, so bytes other than the ASCII letters pass through
 * case changes as they are. The functions keep no state of their own; TakeLine's position belongs
 * to the caller, who hands the same one back for each next line. C strings must end in a NUL,
 * except CopyBounded's source, which is read no further than its limit.
 */
#include "support/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qwk {

void AsciiUpperInPlace(char* text) {
  for (; *text; ++text) *text = AsciiUpper(*text);
}

std::string AsciiUpperCopy(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

std::string AsciiLowerCopy(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII as strcmp sorts them; a signed
    // char would put them before the NUL.
    unsigned char ca = static_cast<unsigned char>(AsciiUpper(*a));
    unsigned char cb = static_cast<unsigned char>(AsciiUpper(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
  }
  return true;
}

void CopyBounded(char* dst, const char* src, size_t maxChars) {
  size_t n = strnlen(src, maxChars);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void StripLineEnd(char* text) {
  size_t n = std::strlen(text);
  // The two tests stand alone: "ab\r\n" loses both bytes, and "ab\r" loses its "\r" without a "\n"
  // after it.
  if (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  if (n > 0 && text[n - 1] == '\r') text[--n] = '\0';
}

bool TakeLine(const std::string& bytes, size_t* pos, char* line, size_t room) {
  if (*pos >= bytes.size() || room < 2) return false;
  size_t n = 0;
  while (n + 1 < room && *pos < bytes.size()) {
    char c = bytes[(*pos)++];
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = '\0';
  return true;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up the list it is given, so it gets a copy and the writing pass still
  // finds args at the first argument.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qwk
