// Running a DOS program with relayed output (see relayed_program.h).
#include "download/relayed_program.h"

#include "platform/tasks.h"
#include "support/le.h"

namespace qwk {

namespace {

uint8_t* TaskEntry(Host& host, uint16_t task) {
  return host.kernel->Resolve(host.session.taskTable + static_cast<uint32_t>(task) * kTaskEntrySize,
                              kTaskEntrySize);
}

// Shows what output of the task waits, 180 bytes at a time; false when none.
bool RelayPending(Host& host, uint16_t task) {
  if (host.kernel->TaskOutputPending(task) <= 0) return false;
  char piece[kRelayPieceSize + 1];
  uint16_t n = host.kernel->ReadTaskOutput(task, piece, kRelayPieceSize);
  if (n > kRelayPieceSize) n = kRelayPieceSize;
  piece[n] = '\0';
  // The program's bytes are shown as text: a NUL among them ends the piece.
  if (n > 0) PrintText(host, piece);
  return n > 0;
}

}  // namespace

uint16_t TaskExitCode(Host& host, uint16_t task) {
  uint8_t* entry = TaskEntry(host, task);
  return entry ? DecodeFixed16(entry + kTaskEntryExitCode) : 0;
}

int16_t RunRelayedProgram(Host& host, const char* commandLine, uint16_t cx, uint16_t dx,
                          uint16_t* exitCode) {
  if (host.kernel->StartDosProgram(commandLine, cx, dx) == 0) return -1;
  uint16_t task;
  while ((task = host.kernel->GetStartedTask()) == 0) Yield(host);
  for (;;) {
    uint8_t* entry = TaskEntry(host, task);
    if (entry == nullptr || DecodeSigned16(entry + kTaskEntryStateOffset) == -1) break;
    RelayPending(host, task);
    Yield(host);
  }
  // Output that was still waiting when the entry showed the end (a kernel
  // may mark a task ended before its last lines were read) is shown too.
  while (RelayPending(host, task)) {
  }
  if (exitCode) *exitCode = TaskExitCode(host, task);
  return 0;
}

}  // namespace qwk
