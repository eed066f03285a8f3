// The main menu and the quit sequence.
#pragma once

#include "context/door.h"

namespace qwk {

// The menu's wait for a choice where the host sets none.
constexpr int kMenuTimeoutSeconds = 120;

// Shows the menu and carries out choices until the door is to end: returns
// only Ended.
Status RunMenu(Door& door);
// Choice S: asks for confirmation, then resets every pointer to the present.
// Ended on a hang-up.
Status ResetPointersChoice(Door& door);
// Quit: the reset notices, pauses and serial reset (unless pk1Mode); Ended.
Status Quit(Door& door);

}  // namespace qwk
