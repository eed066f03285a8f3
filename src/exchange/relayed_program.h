// Running a DOS program under the host kernel with its screen output relayed
// to the caller (the packers run this way): the door waits for the program's
// end and shows its output as it comes, in pieces of at most 180 bytes, with
// no line translation.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace qwk {

constexpr uint16_t kRelayPieceSize = 180;

// Starts `commandLine` with StartDosProgram(cx, dx) and relays its output
// until its task-table entry shows it ended. Returns 0 once it ended, -1
// when it could not be started. *exitCode (when given) gets the program's
// exit code.
int16_t RunRelayedProgram(Host& host, const char* commandLine, uint16_t cx, uint16_t dx,
                          uint16_t* exitCode = nullptr);

// The exit code of task `task` as its task-table entry holds it once the
// task has ended (0 when the entry cannot be read).
uint16_t TaskExitCode(Host& host, uint16_t task);

}  // namespace qwk
