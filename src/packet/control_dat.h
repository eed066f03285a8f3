// Writing control.dat, the packet's description of the board and its
// conferences. It is a text file (CR LF line ends) in the working directory,
// which at the same time serves as the template of the board's identity that
// start-up reads (its first five lines):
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
//   pairs     conference number, conference name (at most 13 characters):
//             0 "Private Email"; each readable host conference; each area
//             of each network (its tag)
//   last 3    "HELLO.TXT", "WELCOME.TXT", "GOODBYE.TXT"
//
// Line 11 counts the pairs actually written, because offline readers read
// exactly that many pairs plus one whatever their numbers; with readable host
// conferences numbered without gaps it is the highest conference number.
// For a caller who takes QWKE (the caller record's offline options), the
// names are kept whole (up to 79 characters) unless the caller asked for
// short names, and toreader.ext is written beside it: one line per listed
// conference, CR LF ended,
//
//   AREA <number> <flags>
//
// flags: "a" when the caller takes the conference (none when not), then its
// nature: "PL" private email, "OL" a host conference (public only), "XE"
// an echo area, "PN" the netmail area, "R" added where an access list keeps
// the caller out. Readers misread a line for a conference that control.dat
// does not list, so there is none.
//
// Every area number of every network is listed (a network that cannot be
// read now under its collected tags or a stand-in name), so the networks
// leave no gap.
#pragma once

#include <cstdint>

#include "support/status.h"

namespace qwk {

class Dos;
struct Host;
struct ControlTemplate;
struct NetworkTable;
struct CollectedAreaTags;

// Writes control.dat from the board's identity, the caller's record, the
// conference table and the networks, loading each network's node
// configuration and area list on the way (a network whose list does not load
// now, or holds another count of areas than `networks` gives it, is named by
// the tags the collection found, else by stand-ins); `messageCount` is the
// packet's count of messages. The file is replaced whole (temporary name,
// then rename), so the template is never left cut short. Ended, the caller
// to be told "Cannot open control.dat", when it cannot be written.
// *toReader (when given): whether toreader.ext was written (a QWKE caller); it is removed
// when not, so that a packet never carries one made for another caller.
Status WriteControlDat(Dos& dos, Host& host, const ControlTemplate& control, const NetworkTable& networks,
                       uint16_t localConferenceCount, const CollectedAreaTags& collectedTags, uint16_t messageCount,
                       bool* toReader = nullptr);

}  // namespace qwk
