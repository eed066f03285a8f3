// The board's program table (BOARD/programs.cfg): door program name -> Linux
// command line, one a line ("name command args..."; '#' starts a comment
// line; a word in double quotes may hold blanks). The kernel reads it at each
// launch (platform/tasks.h), so a sysop may edit it while doors run.
//
// The default table maps the packers and the six protocol programs the door
// starts to the programs installed with mirlow:
//   pkzip pkunzip                     the packer stand-ins
//   xmsend ymsend zmsend              lrzsz adapters (sx sb sz) on the line
//   xmrecv ymrecv zmrecv              lrzsz adapters (rx rb rz) on the line
// A demo board maps the protocols to the local transfers instead (localsend:
// the packet is copied into BOARD/downloads/STEM/; localrecv: the newest
// reply packet is taken from BOARD/uploads/STEM/, STEM the caller's), so the
// demo runs in any terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace qwk::board {

// The programs of the table, in the order written.
extern const char* const kDoorPrograms[8];

// Where an installed program is: next to the running mirlow binary
// (/proc/self/exe), else found along PATH, else the bare name (looked up
// along PATH when it is started).
std::string InstalledProgram(const std::string& name);

// The text of the default table.
std::string ProgramTableText(bool demo);

// Writes the default program table of a board.
bool WriteProgramTable(const LinuxPath& boardDir, bool demo, std::string* error);

}  // namespace qwk::board
