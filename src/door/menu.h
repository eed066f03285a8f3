// The main menu and the quit sequence.
#pragma once

#include "context/door.h"

namespace qwk {

// The menu's wait for a choice where the host sets none.
constexpr int kMenuTimeoutSeconds = 120;

// Shows the menu and carries out choices until the door ends.
[[noreturn]] void RunMenu(Door& door);
// Choice S: asks for confirmation, then resets every pointer to the present.
void ResetPointersChoice(Door& door);
// Quit: the reset notices, pauses and serial reset (unless pk1Mode), then
// the end of the door with exit code 0.
[[noreturn]] void Quit(Door& door);

}  // namespace qwk
