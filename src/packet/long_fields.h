// Sender, addressee and subject longer than the 25 characters of a QWK
// header, carried as lines at the very top of a message's text (the QWKE
// convention): "From: ", "To: " and "Subject: " followed by the whole value,
// each line ended by the separator, only for a field longer than 25
// characters, in that order, then one empty line. The door writes them into
// the messages of a packet and reads them from the top of a reply.
//
//   From: <sender>E3h        only when the sender is longer than 25
//   To: <addressee>E3h       only when the addressee is longer than 25
//   Subject: <subject>E3h    only when the subject is longer than 25
//   E3h                      the empty line ending them
//
// A value is at most 71 characters (what readers take); a longer one is cut,
// and a byte in it that would end or break the line is written as a blank.
#pragma once

#include <cstddef>
#include <string>

namespace qwk {

constexpr size_t kLongFieldMax = 71;
constexpr size_t kShortFieldWidth = 25;

// The lines for the fields longer than 25 characters, each ended by
// `separator`, with the empty line after them; "" when no field is long.
std::string LongFieldLines(const char* from, const char* to, const char* subject, char separator);

struct LongFields {
  std::string from, to, subject;  // "" when the text has no such line
  bool any() const { return !from.empty() || !to.empty() || !subject.empty(); }
};

// Reads the long-field lines at the top of `text` (`length` bytes, lines
// ended by `separator`, a line feed after it dropped). The lines count only
// when they stand first, each field at most once and in the order From,
// To, Subject, and are followed by an empty line (or the end of the text);
// otherwise (or when a line has no value) the text has none and *fields
// stays empty. Letter case of the
// names is ignored; a value is cut at 71 characters and trailing blanks go.
// Returns how many bytes of the text the lines take (the empty line
// included), 0 when none.
size_t ReadLongFields(const char* text, size_t length, char separator, LongFields* fields);

// ReadLongFields on `*text`, and the lines taken out of it.
LongFields TakeLongFields(std::string* text, char separator);

}  // namespace qwk
