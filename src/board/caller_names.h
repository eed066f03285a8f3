// What a caller's name and file-name stem may be, shared by the verbs that
// make callers (`user add`, and the log-on's sign-up of a new caller).
#pragma once

#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace qwk::board {

class Board;

// 0 to 31 printable characters (code page 437; no control characters).
bool ValidName(const std::string& name);

// The stem made from the name (its first 8 letters and digits, in capitals),
// or, when another caller has it (names that differ only past the eighth
// letter), the first free one with a number in its last places: ANNREADE,
// ANNREAD2, ..., ANNREA10, ...
std::string FreeStemFromName(Board& board, const std::string& name);

// The line the caller is logged on to, or -1.
int LoggedOnLine(Board& board, const std::string& name);

// The host paths of the caller's pointer files of a stem, as the door names
// them in its working directory: qhigh\STEM and bull\STEM.bul.
std::vector<LinuxPath> PointerFiles(Board& board, const std::string& stem);

}  // namespace qwk::board
