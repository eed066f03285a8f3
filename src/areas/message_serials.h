// The serial numbers of the MSGID lines the board's posts carry in a
// network. A tosser drops a message whose MSGID it has seen, so no two
// posts of the board's address may share one: not across restarts, not
// between the door on several lines and `mirlow area post` posting at once.
//
// The last serial given is kept in the network's directory:
//   OFFSET SIZE DESCRIPTION
//      0     4  the last serial given (little-endian)
// read and rewritten under one exclusive hold of the file. The next serial
// is the last one + 1, or the present time in seconds when that is higher,
// so that a file lost or restored from a backup still gives serials not
// given before.
#pragma once

#include <cstdint>

namespace qwk {

class Dos;
struct Host;

constexpr char kSerialFileName[] = "msgid.dat";

// Takes the next serial of the network whose directory (a DOS name ending
// in a backslash) is `networkDir` into *serial. False when the serial file cannot be read or written (the reason
// shown to the caller): a post must not go out under a serial that may
// have been given already.
bool NextMessageSerial(Dos& dos, Host& host, const char* networkDir, uint32_t* serial);

}  // namespace qwk
