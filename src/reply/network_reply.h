// A reply into an echo area or the netmail area of a network: it loads the
// network, finds the area the reply's conference number stands for, checks
// the caller's access, subscribes the caller to the area and posts the
// reply as a new stored message signed with one tear line and an origin line
// that carries the board's main address.
//
// The message is what FidoNet software expects of it: the addressee and
// subject without the QWK header's padding; answering a message (the
// reply's reference number names a message of the area), the addressee
// spelt as that message's sender and a REPLY line with its MSGID; MSGID,
// CHRS and PID lines on every post. A netmail goes to the system the caller
// names (netmail_address.h) or, answering a netmail, to its sender, with the
// destination in the header and INTL/FMPT/TOPT where needed; one that names
// no system is not posted but comes back to the caller as email.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "areas/fido_address.h"
#include "packet/qwk_header.h"
#include "reply/delivery_result.h"
#include "reply/reply_session.h"

namespace qwk {

struct Door;
struct AreaEntry;
struct NodeConfig;

constexpr char kTearLine[] = "\r\n--- MirlowQWK V2.10\r\n";

// The origin line, "\r\n"-terminated: " * Origin: ", as much of the origin
// text as keeps the line within 78 characters, " - (zone:net/node)".
std::string OriginLine(const char* originText, int zone, int net, int node);

// The text of a post signed: one tear line (the text's own when it ends
// with one, else the door's) and the origin line.
std::string SignedText(const std::string& text, const std::string& originLine);

// The board's main address in the loaded network.
FidoAddress BoardAddress(const NodeConfig& node);

// Posts the reply whose header is `header` (the reply file stands at its
// first text block) into network `network`, loading the network unless the
// session has it loaded already. On return the reply file stands
// after the reply's text blocks, whatever became of it.
//
// Replies in a row into one area are posted under one hold of the area
// (AreaHold, areas/area_post.h), kept in the session: the tosser's lock is
// taken and the marks read at the first of them, the door's mark raised and
// the lock given back at the end of the run. A run ends with a reply into
// another area or no area, with the reply file, or after kAreaHoldSeconds
// (the next post then holds the area anew, after a pause that lets a poster
// waiting for the tosser's lock in).
DeliveryResult PostNetworkReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header, bool isPrivate,
                                int16_t network);

// Ends the session's run of posts into an area (nothing when none runs).
void EndPostRun(Door& door, ReplySession& session);

}  // namespace qwk
