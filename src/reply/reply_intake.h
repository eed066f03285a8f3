// The second half of an upload: once the reply packet has been received and
// unpacked into mail\, its reply file (reply_packet.h) is moved into the
// caller's own folder (caller_replies.h), mail\ is emptied, and the
// caller's reply files are delivered from there, oldest first: each is
// checked for this board's BBS ID and read reply by reply, each reply
// handed to the delivery. A reply file whose every reply is stored is
// removed; the replies the host could not store stay in it, with its
// progress (delivery_progress.h), for the same caller's next upload, and do
// not hold back the replies after them.
#pragma once

#include <cstdint>

#include "support/status.h"

namespace qwk {

struct Door;

// Delivers the caller's reply files: first the packet's reply file now in
// mail\ is taken in when `received`, then every reply file the caller has
// in the folder is delivered. Ended (the caller told why) on a wrong BBS ID.
Status DeliverUpload(Door& door, bool received);

// DeliverUpload of what mail\ holds now.
inline Status DeliverReplyFile(Door& door) { return DeliverUpload(door, true); }

// Block 1 of a reply file (129 bytes, NUL-terminated; cleaned in place):
// true when it holds `bbsId` (letter case ignored, trailing blanks dropped).
bool BbsIdMatches(char* block, const char* bbsId);

}  // namespace qwk
