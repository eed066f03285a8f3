// The caller's choice of conferences made offline, whichever way it came
// (todoor.ext lines, control messages): join, leave, or set where the next
// packet starts, for one QWK conference number. Every change is shown to
// the caller ("Joined TECH", "Left CHAT", ...) and logged; a choice that
// changes nothing (joining an area already taken: readers send that) is
// silent, and one the caller may not make is answered with a line.
//
//   host conference   join and leave among the conferences the caller may
//                     read (the caller record's left mask); one the sysop
//                     excluded stays excluded. Their pointer is one for all
//                     host conferences, so it is not set from here.
//   echo area         join and leave (the network's subscription record);
//                     the area's access list still rules. Start: from the
//                     first message, or the last n.
//   email (0)         always taken.
#pragma once

#include <cstdint>
#include <string>

#include "support/status.h"

namespace qwk {

struct Door;

enum class AreaChoice { Join, Leave, Start };

// `last` < 0: Join keeps the caller's place (a new area starts from its
// first message), Start starts from the first message; `last` >= 0: the
// last `last` messages come in the next packet. OK when the choice was
// carried out (or had nothing to change; a change is shown and logged
// here); a refusal carries what the caller is told and what the log says,
// for the caller to report: NotFound for no such conference,
// InvalidArgument for a choice the caller may not make, IOError when the
// network cannot be read or the choice cannot be stored.
Status ChooseArea(Door& door, uint16_t conference, AreaChoice choice, int32_t last);

// The QWK conference of `name`: a number the packet lists, or the name
// (host conference name or echo tag, letter case ignored); -1 when none.
int32_t ConferenceNamed(Door& door, const std::string& name);

}  // namespace qwk
