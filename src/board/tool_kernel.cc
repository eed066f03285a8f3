#include "board/tool_kernel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel_layouts.h"
#include "support/le.h"

namespace qwk::board {

void ToolKernel::ResidentCheck(uint16_t* ax, uint16_t* bx) {
  *ax = 0;
  *bx = 0;
}

void ToolKernel::Yield() { usleep(10000); }

void ToolKernel::Pause(uint16_t count) { usleep(static_cast<useconds_t>(count) * 250000u); }

void ToolKernel::QueueSend(uint16_t, const void* message, uint16_t length) {
  const auto* m = static_cast<const uint8_t*>(message);
  if (length <= kTerminalTextOffset || DecodeFixed16(m) != kMsgText) return;
  const char* text = reinterpret_cast<const char*>(m + kTerminalTextOffset);
  size_t n = strnlen(text, length - kTerminalTextOffset);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r') {
      if (i + 1 < n && text[i + 1] == '\n') ++i;
      std::fputc('\n', stderr);
    } else {
      std::fputc(text[i], stderr);
    }
  }
}

void ToolKernel::EndProgram(int code) {
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace qwk::board
