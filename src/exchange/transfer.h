// Sending the download packet to the caller and receiving the caller's reply
// packet with one of the host's protocol programs, started on the caller's
// line:
//
//   xmsend C BBSID.qwk     ymsend BBSID.qwk     zmsend BBSID.qwk
//   xmrecv PATH            ymrecv PATH          zmrecv PATH
//
// The caller picks the protocol; after the program ended the door sends the
// terminal task notice 7, and says so plainly when the program reported that
// the transfer did not complete.
#pragma once

#include <cstdint>

#include "context/door.h"

namespace qwk {

constexpr int kTransferAnswerTimeout = 120;

// Shows the packet's size and runs the chosen sending program; *outcome: 1
// when the caller quit (or did not answer) at the protocol question, 0
// after the program ran, 2 after it ran and reported that the transfer did
// not complete. Ended on a hang-up or a program that cannot be started.
Status SendPacket(Door& door, int16_t* outcome);

// Runs the chosen receiving program with `path` (mail\BBSID.rep) as the
// file to store; *outcome: 1 when the caller quit or did not answer, 0
// after the program ran and reported the transfer complete, 2 when it
// reported that the transfer did not complete (what it stored is not to be
// trusted). Ended as SendPacket.
Status ReceiveReply(Door& door, const char* path, int16_t* outcome);

}  // namespace qwk
