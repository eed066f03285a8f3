// Menu choice D: the download. Asks what to collect (email, public
// messages, bulletins, file listings, each network), builds the packet
// members in the working directory, has them packed and sent, lets the
// caller retry a failed transfer and finally offers to move the caller's
// pointers past what was collected.
#pragma once

#include "context/door.h"

namespace qwk {

constexpr int kDownloadAnswerTimeout = 120;

// Ended on a hang-up, a protocol program that cannot be started, a full
// member list or a control.dat that cannot be written.
Status DownloadPacket(Door& door);

}  // namespace qwk
