// Small text helpers shared by the door's parts: ASCII-only case handling (the
// door compares names, tags and answers without regard to letter case, letters
// a-z only) and bounded copies into fixed-size buffers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qwk {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Upper-cases letters a-z in place.
void AsciiUpperInPlace(char* text);

// Copies with letters a-z (A-Z) changed to the other case.
std::string AsciiUpperCopy(std::string text);
std::string AsciiLowerCopy(std::string text);

// Compares two texts without regard to ASCII letter case; like strcmp.
int CompareNoCase(const char* a, const char* b);
inline bool EqualNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }
bool StartsWithNoCase(const char* text, const char* prefix);

// Copies at most `maxChars` characters of `src` and a NUL into `dst`, whose
// capacity must be at least maxChars + 1.
void CopyBounded(char* dst, const char* src, size_t maxChars);

// Removes one trailing "\n" (and a "\r" before it) in place.
void StripLineEnd(char* text);

// The next line of `bytes` from *pos, as fgets(line, room, stream) reads it
// from a stream of those bytes: at most room - 1 bytes, up to and including
// a line feed, NUL-terminated (a NUL inside ends the text, as for fgets).
// Moves *pos past it; false at the end.
bool TakeLine(const std::string& bytes, size_t* pos, char* line, size_t room);

// The words of `line`, split at blanks and tabs (none empty).
std::vector<std::string> SplitWords(const std::string& line);

// The lines of `text` without their line ends (LF, or CR LF); a last line
// without one is a line too.
std::vector<std::string> SplitLines(const std::string& text);

// Formats like snprintf into a std::string (for messages built from outside
// text, which is always passed as an argument, never as the format).
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qwk
