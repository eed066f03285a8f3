#include "board/programs.h"

#include <fstream>

namespace qwk::board {

bool WriteProgramTable(const std::string& boardDir, bool, std::string* error) {
  std::ofstream out(boardDir + "/programs.cfg");
  out << "# door program name -> command line\n";
  if (!out) *error = "cannot write " + boardDir + "/programs.cfg";
  return static_cast<bool>(out);
}

}  // namespace qwk::board
