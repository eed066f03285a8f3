// The host kernel as the door sees it: one operation per service of the
// kernel's service interrupt, plus the resident check. The door reaches the
// kernel only through this interface (wrapped by src/host/), so a test can put
// a scripted kernel in its place, the way LevelDB reaches the OS through Env.
//
// Two implementations: LocalKernel (platform/local_kernel.h), one line of a
// board in the door's own process, and ScriptedKernel
// (testing/scripted_kernel.h) for tests.
//
// Addresses. The kernel hands the door 32-bit "far addresses" (in the start-up
// message and from GetTaskTable). Resolve() turns one into memory the door may
// read and write; the door never computes a native pointer any other way.
#pragma once

#include <cstdint>

namespace qwk {

class Kernel {
 public:
  virtual ~Kernel() = default;

  // Resident check: AX = 0x1956 and BX non-zero mean the kernel is loaded.
  virtual void ResidentCheck(uint16_t* ax, uint16_t* bx) = 0;

  virtual void Yield() = 0;                       // AH=1: give up the time slice
  virtual void Pause(uint16_t count) = 0;         // AH=5: suspend for count units
  virtual uint16_t QueuePending(uint16_t queue) = 0;  // AH=10: non-zero while a message waits
  virtual void QueueSend(uint16_t queue, const void* message, uint16_t length) = 0;  // AH=11
  // AH=12: copies the next message into buffer (at most capacity bytes) and
  // returns its length, or -2 when nothing was queued.
  virtual int16_t QueueReceive(uint16_t queue, void* buffer, uint16_t capacity) = 0;
  virtual void EnterExclusive() = 0;              // AH=13
  virtual void LeaveExclusive() = 0;              // AH=14
  // AH=15: starts a program on the caller's line; 1 when started.
  virtual uint16_t StartTask(const char* commandLine, uint16_t cx, uint16_t dx) = 0;
  virtual uint16_t GetTaskId() = 0;               // AH=17
  virtual uint32_t GetTaskTable() = 0;            // AH=18: far address of 88-byte entries
  virtual uint16_t GetStartedTask() = 0;          // AH=19: 0 while not yet known
  // AH=21: copies waiting console output of a task; returns the byte count.
  virtual uint16_t ReadTaskOutput(uint16_t task, void* buffer, uint16_t capacity) = 0;
  // AH=22: starts a program whose console output is relayed; non-zero when started.
  virtual uint16_t StartDosProgram(const char* commandLine, uint16_t cx, uint16_t dx) = 0;
  virtual int16_t TaskOutputPending(uint16_t task) = 0;  // AH=24: > 0 while output waits

  // Memory behind a far address, `size` bytes of it; nullptr when the address
  // does not name that much of the kernel's memory.
  virtual uint8_t* Resolve(uint32_t address, uint32_t size) = 0;

  // Ends the program with the exit code; used for every end of the door.
  [[noreturn]] virtual void EndProgram(int code) = 0;

  // Writes one event to the board's log (platform/board_log.h) with the
  // line and its caller; a kernel without a log drops it. Never fails.
  virtual void LogEvent(const char* event) { (void)event; }
};

// Task table entries, as GetTaskTable exposes them.
constexpr uint32_t kTaskEntrySize = 88;
constexpr uint32_t kTaskEntryStateOffset = 16;  // word: -1 once the task has ended
constexpr uint32_t kTaskEntryExitCode = 22;     // word, valid once the task has ended
constexpr uint16_t kTaskTableEntries = 32;

}  // namespace qwk
