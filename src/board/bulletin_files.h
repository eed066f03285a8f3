// The host's bulletins as the board tool writes them: "bulletin.N" (N = 1 ..
// 16) in the door's working directory.
#pragma once

#include <string>

#include "platform/dos_name.h"

namespace qwk::board {

class Board;

LinuxPath BulletinPath(const Board& board, int number);
// Stores `text` (line ends LF or CR LF) as bulletin `number` with DOS line
// ends, through a temporary file renamed into place.
bool WriteBulletin(const Board& board, int number, const std::string& text, std::string* error);

}  // namespace qwk::board
