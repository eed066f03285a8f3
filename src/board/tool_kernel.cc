/*
 * Gives door code a kernel without a line: text messages sent to a queue are printed on standard
 * error, waits become plain sleeps, and ending the program ends the tool's process.
 */
#include "board/tool_kernel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel_layouts.h"
#include "support/le.h"

namespace qwk::board {

void WriteTerminalText(const std::string& text, FILE* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      std::fputc('\n', out);
    } else {
      std::fputc(text[i], out);
    }
  }
}

void ToolKernel::ResidentCheck(uint16_t* ax, uint16_t* bx) {
  *ax = 0;
  *bx = 0;
}

void ToolKernel::Yield() { usleep(10000); }

void ToolKernel::Pause(uint16_t count) { usleep(static_cast<useconds_t>(count) * 250000u); }

// Messages of other types, or too short to hold text, are dropped. The length is tested before the
// type is read, and strnlen stops at the message's end when no NUL closes the text.
void ToolKernel::QueueSend(uint16_t, const void* message, uint16_t length) {
  const auto* m = static_cast<const uint8_t*>(message);
  if (length <= kTerminalTextOffset || DecodeFixed16(m) != kMsgText) return;
  const char* text = reinterpret_cast<const char*>(m + kTerminalTextOffset);
  WriteTerminalText(std::string(text, strnlen(text, length - kTerminalTextOffset)), stderr);
}

void ToolKernel::EndProgram(int code) {
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace qwk::board
