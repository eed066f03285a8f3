// Menu choice U: the caller sends the reply packet with one of the host's
// protocol programs into mail\, PKUNZIP unpacks it there, and every reply of
// its reply file is delivered (reply_intake.h).
#pragma once

#include "context/door.h"

namespace qwk {

// Ended on a hang-up, a protocol program that cannot be started or a
// reply file for another board.
Status UploadReplies(Door& door);

}  // namespace qwk
