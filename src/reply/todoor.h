// todoor.ext, the reader's area choices in a reply packet (QWKE): text
// lines, CR LF or LF ended, each a set operation on one conference of the
// packet (its QWK number), carried out before any reply is delivered:
//
//   AREA <n> a | p | g     take conference n (all messages, personal ones,
//                          personal and those to ALL: the door gives all)
//   AREA <n> D             leave conference n
//                          (other letters beside these, the area's
//                          nature, are taken as they come and ignored)
//   RESET <n>              conference n from its first message next time
//   RESET <n> <count>      its last <count> messages next time
//
// Words are separated by blanks or tabs, AREA and RESET in any letter
// case. A line of another form is answered with a line to the caller and
// left; so is one naming a conference the packet does not have. A reader
// may send "a" for an area already taken: that changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/status.h"

namespace qwk {

struct Door;

constexpr char kToDoorName[] = "todoor.ext";
constexpr size_t kToDoorLineMax = 127;

struct ToDoorLine {
  enum class Kind { Join, Leave, Reset, NotUnderstood } kind = Kind::NotUnderstood;
  uint16_t conference = 0;
  int32_t last = -1;  // Reset: the last `last` messages, -1 from the first
  std::string text;   // the line as it came (NotUnderstood: for the answer)
};

// The lines of a todoor.ext; empty lines are skipped.
std::vector<ToDoorLine> ParseToDoor(const std::string& bytes);

// Applies mail\todoor.ext when the unpacked reply packet holds one
// (*applied true when there is one); each line's refusal is shown and
// logged here. IOError, for the caller to report, when it is there but
// cannot be read (nothing of it is applied).
Status ApplyToDoorFile(Door& door, bool* applied);

}  // namespace qwk
