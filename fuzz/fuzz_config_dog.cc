// CONFIG.DOG, a network's node configuration: the board's addresses.
#include <cstring>

#include "areas/node_config.h"
#include "fuzz_board.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("net/fido/CONFIG.DOG", data, size);
  FuzzBoard board;
  Door& door = *board.door;
  try {
    board.Attach();
    std::strcpy(door.currentNetworkDir, "net\\fido\\");
    int16_t loaded = loadNodeConfig(door);
    FUZZ_CHECK(loaded == 0 || loaded == -1);
    FUZZ_CHECK(door.node.addressCount >= 0 && door.node.addressCount <= kMaxAddresses);
  } catch (const DoorEnded&) {
  }
  return 0;
}
