// Reply marks (see reply_marks.h).
#include "support/reply_marks.h"

#include "support/text.h"

namespace qwk {

namespace {

// The length of the reply mark at the start of `s` (blanks before it
// included), 0 when there is none.
size_t MarkLength(const std::string& s, size_t at) {
  size_t i = at;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i + 1 >= s.size() || AsciiUpper(s[i]) != 'R' || AsciiUpper(s[i + 1]) != 'E') return 0;
  i += 2;
  if (i < s.size() && s[i] == '^') {
    size_t digits = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return 0;
  }
  if (i >= s.size() || s[i] != ':') return 0;
  return i + 1 - at;
}

}  // namespace

std::string SubjectForMatching(const std::string& subject) {
  size_t at = 0;
  for (size_t n; (n = MarkLength(subject, at)) > 0;) at += n;
  while (at < subject.size() && subject[at] == ' ') ++at;
  // Leading blanks go whether or not a mark follows them.
  return AsciiUpperCopy(subject.substr(at));
}

}  // namespace qwk
