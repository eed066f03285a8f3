// Delivery of one reply of a reply file: routing by status and conference
// number, then email, a comment to the sysop, a host-conference message or a
// network post. On return the reply file stands at the block after the
// reply's last text block, so the next block is the next reply's header.
#pragma once

#include <cstdio>

#include "packet/qwk_header.h"
#include "reply/delivery_result.h"
#include "reply/reply_session.h"

namespace qwk {

struct Door;

DeliveryResult DeliverReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header);

// The delivery of a reply file ends, whether all its replies were dealt
// with or not: what the session held for a run of replies is given back
// (the area of the last network posts: its door's mark raised, the
// tosser's lock given back). Called once, after the file's last reply.
void EndReplyFile(Door& door, ReplySession& session);

}  // namespace qwk
