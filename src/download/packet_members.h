// Adding to and clearing the door's packet member list (the list itself is
// packet/member_list.h, held in door.members for one download).
#pragma once

#include "context/door.h"

namespace qwk {

// Appends a copy of `name` with its keep flag. A full list ignores the call
// without a message; when the copy cannot be allocated the door shows
// "Out of memory\r", clears the list and ends with exit code 0.
// Ended, after clearing the list, when the list has no room for the name.
Status AddPacketMember(Door& door, const char* name, int keep);
void ClearPacketMembers(Door& door);

}  // namespace qwk
