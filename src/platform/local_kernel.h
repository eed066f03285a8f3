// The kernel for one line of a board, inside the door's own process. It is
// configured from the environment `mirlow run` sets: MIRLOW_BOARD (the board
// directory) and MIRLOW_LINE, and MIRLOW_LINE_LOCK, the descriptor of the
// line's lock, which it keeps for as long as the door lives. Without the
// first two, or without the board, the resident check fails.
//
// What it keeps:
//  - queue 1 with the line's start-up message already in it, as a kernel
//    leaves it for a task it launches; queue 0, the service task, whose
//    record requests run against the board's record store at the next Yield;
//    the door's input queue and the terminal queue, served by the terminal
//    task of the line (platform/terminal.h) on standard input and output.
//  - Yield, and a receive on an empty queue, wait at most ~20 ms in poll() on
//    the line and the children's output, so a waiting door costs next to no
//    processor time; when nothing but the caller's line can need the door
//    (no task, no request waiting) they sleep on the line until input, a
//    hang-up or the clock's next whole second. Pause waits 250 ms a count.
//  - the exclusive section: an exclusive flock() on BOARD/kernel.lock, so
//    doors on different lines (processes) exclude each other.
//  - the shared records in BOARD/shared.mem (platform/shared_memory.h) and
//    the task table of the programs it started (platform/tasks.h).
#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/board_log.h"
#include "platform/dos.h"
#include "platform/kernel.h"
#include "platform/records.h"
#include "platform/service_blocks.h"
#include "platform/shared_memory.h"
#include "platform/tasks.h"
#include "platform/terminal.h"

namespace qwk {

class LocalKernel : public Kernel {
 public:
  static constexpr int kYieldMilliseconds = 20;
  static constexpr int kPauseMilliseconds = 250;
  static constexpr uint32_t kTaskBase = 0x00200000;

  // Reads MIRLOW_BOARD and MIRLOW_LINE; `dos` resolves the programs' paths.
  LocalKernel(Dos* dos, int lineIn = 0, int lineOut = 1);
  ~LocalKernel() override;

  void ResidentCheck(uint16_t* ax, uint16_t* bx) override;
  void Yield() override;
  void Pause(uint16_t count) override;
  uint16_t QueuePending(uint16_t queue) override;
  void QueueSend(uint16_t queue, const void* message, uint16_t length) override;
  int16_t QueueReceive(uint16_t queue, void* buffer, uint16_t capacity) override;
  void EnterExclusive() override;
  void LeaveExclusive() override;
  uint16_t StartTask(const char* commandLine, uint16_t cx, uint16_t dx) override;
  uint16_t GetTaskId() override { return static_cast<uint16_t>(1 + line_); }
  uint32_t GetTaskTable() override { return kTaskBase; }
  uint16_t GetStartedTask() override;
  uint16_t ReadTaskOutput(uint16_t task, void* buffer, uint16_t capacity) override;
  uint16_t StartDosProgram(const char* commandLine, uint16_t cx, uint16_t dx) override;
  int16_t TaskOutputPending(uint16_t task) override;
  uint8_t* Resolve(uint32_t address, uint32_t size) override;
  [[noreturn]] void EndProgram(int code) override;
  void LogEvent(const char* event) override;

 private:
  // Waits up to the Yield time for the line or a child, then does the
  // kernel's own work: the terminal, the task watcher, the service task.
  // forLine: the door waits for the caller, so an idle door may sleep on
  // the line to the next whole second.
  void Wait(int milliseconds, bool forLine);
  bool RunServiceTask();
  void Watch();

  pid_t parent_;  // the process that started the door (mirlow run)
  bool resident_ = false;
  std::string board_;
  int line_ = 0;
  uint16_t inputQueue_ = 0, terminalQueue_ = 0;
  SharedMemory shared_;
  int lockFd_ = -1;
  int lineLockFd_ = -1;  // the line's lock from mirlow run (MIRLOW_LINE_LOCK)
  int exclusiveDepth_ = 0;
  TerminalLine terminal_;
  std::unique_ptr<RecordService> records_;
  std::unique_ptr<TaskRunner> tasks_;
  bool lineLent_ = false;  // a started program works on the line
  bool lineAsked_ = false;  // the door's last look at its input queue found it empty
  std::deque<std::vector<uint8_t>> startupQueue_;
  std::deque<ServiceMessage> serviceQueue_;
};

}  // namespace qwk
