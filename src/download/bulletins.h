// The host's bulletins in the packet: every "bulletin.N" (N = 1 .. 16) that
// changed since the caller last took it is copied as the member "BLT-0.<N-1>".
// The caller's bulletin times come from the caller's bulletin pointer file
// "bull\<stem>.bul" (16 little-endian 32-bit times), else from the caller's
// record; they are stored only when the caller confirms the download.
#pragma once

#include "context/door.h"

namespace qwk {

// Copies the new bulletins and adds each copy to the member list (keep 0).
// A bulletin that cannot be read, or a copy that cannot be written, is
// skipped with a message; no partial copy is left for the packet.
// Ended when the packet's member list is full.
Status CollectBulletins(Door& door);

}  // namespace qwk
