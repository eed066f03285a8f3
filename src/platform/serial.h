// The stand-in for the serial-port driver's four calls the door makes at quit
// (initialise, set buffers, query, flow control). On a terminal line they set
// the line up with termios; on anything else (a pipe, a socket) they do
// nothing. A test puts a recording one in its place (testing/scripted_serial.h).
#pragma once

#include <cstdint>

namespace qwk {

class Serial {
 public:
  virtual ~Serial() = default;
  virtual void Initialise(uint16_t port) = 0;                                  // function 04h
  virtual void SetBuffers(uint16_t port, uint16_t input, uint16_t output) = 0; // function 43h
  virtual uint8_t Query(uint16_t port) = 0;                                    // function 48h: AL
  virtual void SetFlowControl(uint16_t port, uint8_t mode) = 0;                // function 0Fh
};

// Bit 1 of the query answer: the line supports CTS/RTS flow control.
constexpr uint8_t kSerialHardwareFlow = 0x02;
constexpr uint8_t kFlowNone = 0;
constexpr uint8_t kFlowCtsRts = 2;

// termios on the caller's line (standard input) when it is a terminal.
class TerminalSerial : public Serial {
 public:
  explicit TerminalSerial(int fd = 0) : fd_(fd) {}
  void Initialise(uint16_t port) override;
  void SetBuffers(uint16_t port, uint16_t input, uint16_t output) override;
  uint8_t Query(uint16_t port) override;
  void SetFlowControl(uint16_t port, uint8_t mode) override;

 private:
  int fd_;
};

}  // namespace qwk
