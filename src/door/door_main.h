// The door's program: start-up, the main menu and quit.
#pragma once

#include "context/door.h"

namespace qwk {

// The qwkdoor program on the real platform (LocalKernel, PosixDos, the
// terminal's serial stand-in).
int DoorMain(int argc, char** argv);

// Runs the door on a platform already wired into `door`: start-up, then the
// menu until the door ends (which never returns: every end goes through
// Kernel::EndProgram).
[[noreturn]] void RunDoor(Door& door, int argc, const char* const* argv);

}  // namespace qwk
