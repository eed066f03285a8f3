// The ground every fuzz target stands on: a scratch board in a directory of
// its own, made afresh for each input, with a door over the scripted kernel,
// the real DOS file layer and the real record store. A target writes the
// fuzzed bytes where the door expects a file and calls the real reader.
//
// The scratch board (working directory of the door):
//   control.dat                      the board's identity
//   net/fido/CONFIG.DOG, AREAS.BBS   a network with areas chat, tech, swap,
//   net/fido/{chat,tech,swap,netmail}  netmail
//   net/hobby/CONFIG.DOG, AREAS.BBS  a second one with games, radio
//   board.db                         the record store
// The caller is "John Doe", who types nothing. A door that ends (EndDoor) comes back to the
// target as a DoorEnded exception: ending is an outcome the door may choose,
// not a fault; the fuzzer only catches crashes, sanitizer reports, hangs and
// the invariants the targets check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "areas/loaded_network.h"
#include "context/door.h"
#include "platform/dos.h"
#include "platform/records.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace qwk::fuzz {

// Thrown by the kernel's end hook: unwinds the target out of the door.
struct DoorEnded {
  int code;
};

// An Ended result unwinds the target as the door's end would.
inline void EndIfEnded(const Status& status) {
  if (status.IsEnded()) throw DoorEnded{0};
}

// Stops the fuzzer with a report when an invariant of a target fails.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__,     \
                   #condition);                                                     \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The scratch directory of this process (made once, emptied per input).
const std::string& ScratchRoot();
// Empties the scratch directory and lays out the board described above.
void LayOutBoard();
// Writes `size` bytes at `relative` (a Linux path under the scratch root),
// making its directories.
void PutFile(const std::string& relative, const uint8_t* data, size_t size);
void PutFile(const std::string& relative, const std::string& bytes);
std::string GetFile(const std::string& relative);

// One input's door: build after LayOutBoard().
class FuzzBoard {
 public:
  FuzzBoard();
  ~FuzzBoard();

  // HostAttach, as start-up does first.
  void Attach();

  ManualClock clock;
  PosixDos dos;
  ScriptedKernel kernel;
  ScriptedSerial serial;
  std::unique_ptr<RecordService> records;
  std::unique_ptr<Door> door;
  // The network the target loads (large: on the heap).
  std::unique_ptr<LoadedNetwork> network = std::make_unique<LoadedNetwork>();
};

// True when `field` of `width` bytes holds a NUL.
bool Terminated(const char* field, size_t width);
// True when every field of the board's identity does.
bool Terminated(const ControlTemplate& identity);

}  // namespace qwk::fuzz
