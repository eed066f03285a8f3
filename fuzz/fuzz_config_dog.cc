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
  LoadedNetwork& net = *board.network;
  try {
    board.Attach();
    std::strcpy(net.directory, "net\\fido\\");
    int16_t loaded = loadNodeConfig(door.dos(), net.directory, &net.node);
    FUZZ_CHECK(loaded == 0 || loaded == -1);
    FUZZ_CHECK(net.node.addressCount >= 0 && net.node.addressCount <= kMaxAddresses);
  } catch (const DoorEnded&) {
  }
  return 0;
}
