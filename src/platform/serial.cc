#include "platform/serial.h"

#include <termios.h>
#include <unistd.h>

namespace qwk {

void TerminalSerial::Initialise(uint16_t) {
  // A terminal line needs no initialisation beyond what the log-on gave it;
  // the call is kept so the quit sequence is the same on every line.
}

void TerminalSerial::SetBuffers(uint16_t, uint16_t, uint16_t) {
  // Buffer sizes belong to the Linux tty driver; nothing to set.
}

uint8_t TerminalSerial::Query(uint16_t) {
  struct termios t;
  if (!isatty(fd_) || tcgetattr(fd_, &t) != 0) return 0;
  // A real serial line (one with a baud rate) can do CTS/RTS; a
  // pseudo-terminal reports it too, harmlessly.
  return kSerialHardwareFlow;
}

void TerminalSerial::SetFlowControl(uint16_t, uint8_t mode) {
  struct termios t;
  if (!isatty(fd_) || tcgetattr(fd_, &t) != 0) return;
  if (mode == kFlowCtsRts) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  tcsetattr(fd_, TCSANOW, &t);
}

}  // namespace qwk
