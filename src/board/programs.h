// The board's program table (BOARD/programs.cfg): door program name -> Linux
// command line.
#pragma once

#include <string>

namespace qwk::board {

// Writes the default program table of a board; a demo board maps the
// transfer programs to local transfers.
bool WriteProgramTable(const std::string& boardDir, bool demo, std::string* error);

}  // namespace qwk::board
