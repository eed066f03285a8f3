// The second half of an upload: once the reply packet has been received and
// unpacked into mail\, the reply file (the first mail\*.msg) is checked for
// this board's BBS ID and read reply by reply, each reply handed to the
// delivery. A reply file dealt with to its end is deleted; one whose
// delivery stopped at a reply the host could not store is kept, and the next
// upload goes on at that reply (see delivery_progress.h).
#pragma once

#include <cstdint>

namespace qwk {

struct Door;

// Finds, checks and delivers the reply file. A wrong BBS ID ends the door.
void DeliverReplyFile(Door& door);

// Block 1 of a reply file (129 bytes, NUL-terminated; cleaned in place):
// true when it holds `bbsId` (letter case ignored, trailing blanks dropped).
bool BbsIdMatches(char* block, const char* bbsId);

}  // namespace qwk
