// control.dat and toreader.ext for the packet being made: what they list is
// decided here, from the board's identity, the caller's record, the host's
// conferences and the networks (each loaded again on the way); the bytes
// are packet/control_dat.h's.
//
// The conferences: 0 "Private Email"; each host conference the caller may
// read; every area number of every network, so that the networks leave no
// gap and line 11 is the packet's highest conference. A network's areas are
// named as its files load now; where they do not load now, or hold another
// count of areas than start-up gave the network, as the download's
// collection found them; else (start-up counted them, nothing read them
// since) by the network's name and the area's place.
//
// For a caller who takes QWKE (the caller record's offline options) the
// names are kept whole unless the caller asked for short names, and
// toreader.ext is written beside control.dat; which areas the caller takes
// is known only from a network that loads now.
#pragma once

#include "context/door.h"

namespace qwk {

// Writes control.dat for a packet of door.packet.messageCount messages and,
// for a QWKE caller, toreader.ext. control.dat is replaced whole (temporary
// name, then rename), so the template is never left cut short. Ended, the
// caller to be told "Cannot open control.dat", when it cannot be written.
// *toReader (when given): whether toreader.ext was written; it is removed
// when not, so that a packet never carries one made for another caller.
// One that cannot be written is told of, and the packet goes without it.
Status WriteControlFiles(Door& door, bool* toReader = nullptr);

}  // namespace qwk
