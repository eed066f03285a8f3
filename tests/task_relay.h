// Watching a task the TaskRunner started, as the door does:
// shared by the launch, packer and transfer tests.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/tasks.h"
#include "support/le.h"

namespace qwk::test {

inline uint16_t State(TaskRunner& runner, uint16_t task) {
  return DecodeFixed16(runner.Table() + task * kTaskEntrySize + kTaskEntryStateOffset);
}
inline uint16_t ExitCode(TaskRunner& runner, uint16_t task) {
  return DecodeFixed16(runner.Table() + task * kTaskEntrySize + kTaskEntryExitCode);
}

// The door's relay loop: while the task's entry does not show it ended,
// read what output waits (180 bytes at a time), then yield.
inline std::string Relay(TaskRunner& runner, uint16_t task, int seconds = 20) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (State(runner, task) != 0xFFFF) {
    if (runner.OutputPending(task) > 0) {
      char buf[181];
      uint16_t n = runner.ReadOutput(task, buf, 180);
      out.append(buf, n);
      if (n > 0) continue;  // a door's Yield returns at once when work waits
    }
    std::vector<struct pollfd> fds;
    runner.AddPollFds(&fds);
    poll(fds.data(), fds.size(), 20);
    runner.Poll();
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "task " << task << " did not end";
      break;
    }
  }
  return out;
}

}  // namespace qwk::test
