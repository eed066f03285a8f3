// Running a DOS program with relayed output (see relayed_program.h).
#include "exchange/relayed_program.h"

#include "support/le.h"

namespace qwk {

namespace {

uint8_t* TaskEntry(Host& host, uint16_t task) {
  return host.kernel->Resolve(host.session.taskTable + static_cast<uint32_t>(task) * kTaskEntrySize,
                              kTaskEntrySize);
}

// Shows what output of the task waits, at most 180 bytes at a time; false
// when none. A carriage return that ends a piece is held back for the next
// one: the terminal shows a lone CR as a line end, and the LF that follows
// it in the program's next piece would then make an empty line.
bool RelayPending(Host& host, uint16_t task, bool* heldCr) {
  if (host.kernel->TaskOutputPending(task) <= 0) return false;
  char piece[kRelayPieceSize + 1];
  size_t start = *heldCr ? 1 : 0;
  if (*heldCr) piece[0] = '\r';
  uint16_t n = host.kernel->ReadTaskOutput(task, piece + start, static_cast<uint16_t>(kRelayPieceSize - start));
  if (n > kRelayPieceSize - start) n = static_cast<uint16_t>(kRelayPieceSize - start);
  if (n == 0) return false;
  size_t length = start + n;
  *heldCr = piece[length - 1] == '\r';
  if (*heldCr) --length;
  piece[length] = '\0';
  // The program's bytes are shown as text: a NUL among them ends the piece.
  if (length > 0) PrintText(host, piece);
  return true;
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
  bool heldCr = false;
  auto ended = [&host, task] {
    uint8_t* entry = TaskEntry(host, task);
    return entry == nullptr || DecodeSigned16(entry + kTaskEntryStateOffset) == -1;
  };
  // Reading the program's last output is what lets the kernel mark it
  // ended: the entry is looked at again before the door waits, or it would
  // wait a Yield for nothing after every program that says something.
  while (!ended()) {
    RelayPending(host, task, &heldCr);
    if (ended()) break;
    Yield(host);
  }
  // Output that was still waiting when the entry showed the end (a kernel
  // may mark a task ended before its last lines were read) is shown too.
  while (RelayPending(host, task, &heldCr)) {
  }
  if (heldCr) PrintText(host, "\r");
  if (exitCode) *exitCode = TaskExitCode(host, task);
  return 0;
}

}  // namespace qwk
