// A reply into an echo area or the netmail area of a network: it loads the
// network, finds the area the reply's conference number stands for, checks
// the caller's access, subscribes the caller to the area and posts the
// reply as a new stored message signed with a tear line and an origin line
// that carries the board's main address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "packet/qwk_header.h"
#include "reply/delivery_result.h"
#include "reply/reply_session.h"

namespace qwk {

struct Door;
struct AreaEntry;

constexpr char kTearLine[] = "\r\n--- MirlowQWK V2.10\r\n";

// The origin line, "\r\n"-terminated: " * Origin: ", as much of the origin
// text as keeps the line within 78 characters, " - (zone:net/node)".
std::string OriginLine(const char* originText, int zone, int net, int node);

// Posts the reply whose header is `header` (the reply file stands at its
// first text block) into network `network`, loading the network unless the
// session has it loaded already. On return the reply file stands
// after the reply's text blocks, whatever became of it.
DeliveryResult PostNetworkReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header, bool isPrivate,
                                int16_t network);

}  // namespace qwk
