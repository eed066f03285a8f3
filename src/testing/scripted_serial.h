// A serial port for tests: it records the door's calls and answers the
// query with `queryAnswer`.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/serial.h"

namespace qwk {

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
