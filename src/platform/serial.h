// The stand-in for the serial-port driver's four calls the door makes at quit
// (initialise, set buffers, query, flow control). On a terminal line they set
// the line up with termios; on anything else (a pipe, a socket) they do
// nothing. ScriptedSerial records the calls for tests.
#pragma once

#include <cstdint>
#include <vector>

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

class ScriptedSerial : public Serial {
 public:
  struct Call {
    uint8_t function;
    uint16_t port, a, b;
  };
  void Initialise(uint16_t port) override { calls.push_back({0x04, port, 0, 0}); }
  void SetBuffers(uint16_t port, uint16_t in, uint16_t out) override {
    calls.push_back({0x43, port, in, out});
  }
  uint8_t Query(uint16_t port) override {
    calls.push_back({0x48, port, 0, 0});
    return queryAnswer;
  }
  void SetFlowControl(uint16_t port, uint8_t mode) override {
    calls.push_back({0x0F, port, mode, 0});
  }
  uint8_t queryAnswer = 0;
  std::vector<Call> calls;
};

}  // namespace qwk
