// control.dat, the packet's description of the board and its conferences,
// and toreader.ext, its QWKE companion: the values in, the bytes out, and
// the board's identity read back from the template. Nothing here reads a
// file or tells anyone; the download decides what is listed
// (download/control_files.h) and start-up reads the template
// (door/startup.h).
//
// control.dat is a text file (CR LF line ends) in the working directory,
// which at the same time serves as the template of the board's identity
// that start-up reads (its first five lines):
//
//   LINE      CONTENT
//   1         BBS name
//   2         BBS place
//   3         BBS telephone number
//   4         "sysop name,second name"
//   5         "BBS number,BBS ID"
//   6         "MM-DD-YYYY,HH:MM:SS", the local time of writing
//   7         the caller's name in upper case
//   8         empty
//   9         "0"
//   10        the number of messages in messages.dat
//   11        the number of conference pairs that follow, minus one
//   pairs     conference number, conference name (at most 13 characters,
//             or 79 for a QWKE caller who takes long names)
//   last 3    "HELLO.TXT", "WELCOME.TXT", "GOODBYE.TXT"
//
// Line 11 counts the pairs actually written, because offline readers read
// exactly that many pairs plus one whatever their numbers.
//
// toreader.ext: one line per listed conference, CR LF ended,
//
//   AREA <number> <flags>
//
// flags: "a" when the caller takes the conference (none when not), then its
// nature: "PL" private email, "OL" a host conference (public only), "XE"
// an echo area, "PN" the netmail area, "R" added where an access list keeps
// the caller out. Readers misread a line for a conference that control.dat
// does not list, so both are written from the one listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "packet/packet_state.h"

namespace qwk {

// How much of a conference's name control.dat keeps.
constexpr size_t kControlNameWidth = 13;
constexpr size_t kControlLongNameWidth = 79;

// One conference of the listing: its pair in control.dat and its line of
// toreader.ext.
struct ControlConference {
  unsigned number = 0;   // its QWK conference number (conference_numbers.h)
  std::string name;      // its name or area tag, cut on the way out
  bool taken = false;    // toreader.ext: the caller takes it
  std::string nature;    // toreader.ext: "PL", "OL", "XE" or "PN", perhaps with "R"
};

// What control.dat and toreader.ext say.
struct ControlDat {
  ControlTemplate identity;           // lines 1-5
  struct tm written = {};             // line 6, local time
  std::string callerName;             // line 7, upper-cased on the way out
  uint16_t messageCount = 0;          // line 10
  size_t nameWidth = kControlNameWidth;
  std::vector<ControlConference> conferences;  // in order, Private Email first
};

// The bytes of control.dat (CR LF line ends). Line 11 is the count of
// conferences minus one (0 for none).
std::string EncodeControlDat(const ControlDat& dat);
// The bytes of toreader.ext: one AREA line per conference, in order.
std::string EncodeToReader(const ControlDat& dat);

// What the reading of the template found amiss; the identity then holds what
// ParseControlTemplate says.
struct ControlTemplateProblem {
  int line = 0;  // 1..5, the template line whose field it concerns
  std::string what;
};

// The board's identity from the first five lines of `text`, control.dat as a
// text-mode stream reads it (LF line ends). *identity starts from the
// defaults of ControlTemplate. Each line is read as at most 78 characters
// (the telephone number's as 18), as DOS's line read gives them: a longer
// line's rest is read as the next line, and a line of exactly that length
// leaves its line end to be read as an empty next line (each line after it
// then moves down one). Lines 1-3 are
// taken whole up to their field's room; lines 4 and 5 are split at their
// first comma, a line without one leaving both fields at their defaults. A
// text that ends early leaves the lines past its end empty (lines 1-3) or
// at their defaults (4 and 5). Each of these is one problem.
void ParseControlTemplate(const std::string& text, ControlTemplate* identity,
                          std::vector<ControlTemplateProblem>* problems);

}  // namespace qwk
