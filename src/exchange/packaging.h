// Packing the download packet and unpacking the caller's reply packet with
// the host's packers, PKZIP and PKUNZIP, run as DOS programs whose screen
// output is relayed to the caller:
//
//   pkzip BBSID.qwk @qwklist
//   pkunzip -# -o -) -+ -- -3 mail\NAME.REP mail     (pkunzip -o mail\NAME.REP mail
//                                                    with the start-up switch /pk=1)
//
// qwklist is a text file in the working directory naming the packet's
// members one a line, in the order of door.members; it is recreated for
// every packing and left in place afterwards.
#pragma once

#include <cstdint>

#include "context/door.h"

namespace qwk {

// Deletes an old packet, writes qwklist and runs PKZIP on it: 0 once PKZIP
// ended without an error, -1 when it could not be started, ended with an
// error (a member left out, nothing made) or the BBS ID cannot name a file.
int16_t PackPacket(Door& door);

// Unpacks the first "mail\*.rep" into mail and deletes the reply packet: 0
// when PKUNZIP ended or no reply packet was found ("Cannot find ... file"),
// -1 when PKUNZIP could not be started.
int16_t UnpackReply(Door& door);

// Whether a reply packet ("mail\*.rep") is there for UnpackReply.
bool ReplyPacketPresent(Door& door);

}  // namespace qwk
