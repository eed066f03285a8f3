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

// What the delivery of a reply file holds open from one reply to the next
// is finished: the batch of host replies (host_delivery.h), and the area a
// run of network posts holds (network_reply.h: its door's mark raised, the
// tosser's lock given back). At the end of the reply file, whether all its
// replies were dealt with or not, and before a reply it does not cover.
void FinishHeldReplies(Door& door, ReplySession& session);

}  // namespace qwk
