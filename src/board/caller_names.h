// What a caller's name and file-name stem may be, shared by the verbs that
// make callers (`user add`, and the log-on's sign-up of a new caller).
#pragma once

#include <string>

namespace qwk::board {

class Board;

// 0 to 31 printable characters (code page 437; no control characters).
bool ValidName(const std::string& name);

// The stem made from the name (its first 8 letters and digits, in capitals),
// or, when another caller has it (names that differ only past the eighth
// letter), the first free one with a number in its last places: ANNREADE,
// ANNREAD2, ..., ANNREA10, ...
std::string FreeStemFromName(Board& board, const std::string& name);

}  // namespace qwk::board
