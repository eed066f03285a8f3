// The terminal task of a line: the caller's connection is the door's
// standard input and output (a tty, a socket or a pipe). Output is text with
// each lone CR sent as CR LF. Input is edited here: on a tty the line is put
// into raw mode and the caller's keys are echoed, backspace and delete take
// back a character, and a finished line becomes a type-1 message whose second
// word is 1. End of input, an I/O error or SIGHUP becomes a type-8 hang-up.
// The work happens inside the door's calls (Pump), never in a thread.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qwk {

class TerminalLine {
 public:
  // The longest line a caller can type: what fits a received message.
  static constexpr size_t kMaxLine = 999;

  TerminalLine(int in, int out);
  ~TerminalLine();
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  // Raw mode on a tty (no-op elsewhere); Release gives the line back in the
  // mode it had, for a program that works on it directly.
  void Acquire();
  void Release();

  // Reads and edits whatever input is waiting, without blocking.
  void Pump();
  bool HasMessage() const { return !messages_.empty(); }
  // The next message (type word, second word, text, NUL).
  std::vector<uint8_t> PopMessage();

  // Shows text, each lone CR as CR LF.
  void Write(const char* text, size_t length);

  int inputFd() const { return in_; }
  bool hungUp() const { return hungUp_; }

  // SIGHUP handling for the process: the flag is read by Pump.
  static void InstallHangupHandler();

 private:
  void HangUp();
  void Echo(const char* text, size_t length);
  void TakeByte(unsigned char c);

  int in_, out_;
  bool tty_;
  bool raw_ = false;
  bool hungUp_ = false;
  bool lastWasCr_ = false;
  struct termios saved_ {};
  std::string line_;
  std::deque<std::vector<uint8_t>> messages_;
};

}  // namespace qwk
