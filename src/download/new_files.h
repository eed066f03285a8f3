// The list of new files in the packet: every file record of the host's file
// libraries that the caller may see and that was added on or after the
// caller's file pointer, written to NEWFILES.DAT (text, CR LF line ends).
#pragma once

#include "context/door.h"

namespace qwk {

// Writes the list and adds "newfiles.dat" (keep 0) when anything was listed.
// When the file cannot be created the list is skipped with a message.
// Ended when the packet's member list is full.
Status CollectNewFiles(Door& door);

}  // namespace qwk
