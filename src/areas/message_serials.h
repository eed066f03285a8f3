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
// given before. A block of serials is taken the same way, the file then
// holding the last serial of the block.
#pragma once

#include <cstdint>
#include <string>

#include "support/status.h"

namespace qwk {

class Dos;
struct Host;

constexpr char kSerialFileName[] = "msgid.dat";

// Takes the next serial of the network whose directory (a DOS name ending
// in a backslash) is `networkDir` into *serial. IOError when the serial
// file cannot be held or written, with what the caller is told of it (and
// nothing for the log), for the caller to report: a post must not go out
// under a serial that may have been given already.
Status NextMessageSerial(Dos& dos, Host& host, const char* networkDir, uint32_t* serial);

// Serials taken a block at a time, for a poster that posts many messages in
// a row (the door delivering a reply file): the file is held once for a
// block, and the block's serials are given out from memory. The blocks grow
// from 1 to kMostSerialsAtOnce, so a few posts take few serials; serials of
// a block left unused (the delivery ended, or the poster was stopped) are
// never given, which leaves a gap, as a MSGID allows.
struct SerialBlock {
  std::string networkDir;  // the network the block was taken in
  uint32_t next = 0;       // the next serial to give
  uint32_t left = 0;       // how many of the block are left
  uint32_t size = 0;       // how many the last block took
};

constexpr uint32_t kMostSerialsAtOnce = 64;

// The next serial of the network `networkDir` from *block, taking a new
// block from the serial file when it is used up or of another network.
// A failure as NextMessageSerial's (the block is then emptied).
Status NextMessageSerial(Dos& dos, Host& host, const char* networkDir, SerialBlock* block, uint32_t* serial);

}  // namespace qwk
