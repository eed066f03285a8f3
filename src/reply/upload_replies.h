// Menu choice U: the caller sends the reply packet with one of the host's
// protocol programs into mail\, PKUNZIP unpacks it there, and every reply of
// its reply file is delivered (reply_intake.h).
#pragma once

#include "context/door.h"

namespace qwk {

void UploadReplies(Door& door);

}  // namespace qwk
