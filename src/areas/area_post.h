// Posting a new message into an echo or netmail area: the one way anything
// of ours adds a *.MSG file to an area directory, used by the door for a
// caller's reply and by the board tool for a sysop's announcement.
//
// The area is shared with the door on other lines, with other posters and
// with the network's echo-mail processor, so a post must never lose or
// clobber a message and never show a half-written one:
//  - the whole message is written first under a temporary name in the area
//    directory and only then linked into place under its number; the link
//    never replaces a file, so when two posters choose the same number one
//    of them takes the next;
//  - the number lies above the door's mark (mirlow.MSG) and above the
//    processor's mark (1.MSG), because a tosser never exports a message at
//    or below its own mark, and it is never 1, the processor's mark file;
//  - the name is in lower case (43.msg), the form Linux tossers open;
//  - afterwards the door's mark is raised to the number (never lowered).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace qwk {

struct Host;
struct AreaEntry;

// Stores `message` (a whole stored-message file: header and text) in
// `area`. Returns its number, or 0 when it could not be stored (the reason
// has been shown through `host`; nothing is left behind in the area).
// Shows "\rSCANNING on message base. Hold.\r" once when the first number
// tried was taken.
uint16_t PostToArea(Dos& dos, Host& host, const AreaEntry& area, const std::string& message);

}  // namespace qwk
