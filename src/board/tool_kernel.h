// The kernel as the board tool stands in for it when it runs door code
// outside any line (a sysop's post into an area): texts the code shows go to
// standard error with CR turned into line ends, a Yield waits 10 ms and a
// Pause 250 ms a count (the waits of a line's kernel, so that a wait
// counted in tries lasts as long as on a line), and there is no caller, no
// queue to read and no program to start.
#pragma once

#include <cstdio>
#include <string>

#include "platform/kernel.h"

namespace qwk::board {

// Writes text the door shows its caller (lines ending in "\r" or "\r\n")
// to `out` as the tool shows it: each line end becomes one '\n'.
void WriteTerminalText(const std::string& text, FILE* out);

class ToolKernel : public Kernel {
 public:
  void ResidentCheck(uint16_t* ax, uint16_t* bx) override;
  void Yield() override;
  void Pause(uint16_t count) override;
  uint16_t QueuePending(uint16_t) override { return 0; }
  void QueueSend(uint16_t queue, const void* message, uint16_t length) override;
  int16_t QueueReceive(uint16_t, void*, uint16_t) override { return -2; }
  void EnterExclusive() override {}
  void LeaveExclusive() override {}
  uint16_t StartTask(const char*, uint16_t, uint16_t) override { return 0; }
  uint16_t GetTaskId() override { return 0; }
  uint32_t GetTaskTable() override { return 0; }
  uint16_t GetStartedTask() override { return 0; }
  uint16_t ReadTaskOutput(uint16_t, void*, uint16_t) override { return 0; }
  uint16_t StartDosProgram(const char*, uint16_t, uint16_t) override { return 0; }
  int16_t TaskOutputPending(uint16_t) override { return 0; }
  uint8_t* Resolve(uint32_t, uint32_t) override { return nullptr; }
  [[noreturn]] void EndProgram(int code) override;
};

}  // namespace qwk::board
