// Programs the kernel starts for the door, through the board's program table.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kernel.h"

namespace qwk {

class TaskRunner {
 public:
  TaskRunner(std::string programTablePath, Dos* dos, int lineIn = 0, int lineOut = 1);
  uint16_t StartOnLine(const char* commandLine);
  uint16_t StartRelayed(const char* commandLine);
  uint16_t StartedTask() const { return started_; }
  void Poll();
  void AddPollFds(std::vector<struct pollfd>* fds);
  bool LineBusy();
  int16_t OutputPending(uint16_t task);
  uint16_t ReadOutput(uint16_t task, void* buffer, uint16_t capacity);
  uint8_t* Table() { return table_.data(); }

 private:
  uint16_t started_ = 0;
  std::vector<uint8_t> table_ = std::vector<uint8_t>(kTaskTableEntries * kTaskEntrySize);
};

}  // namespace qwk
