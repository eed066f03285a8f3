// qwk.cfg, the board's list of networks, and the loading of every network it
// names (node configuration, area list, the caller's subscription record),
// as start-up does them, then control.dat written from what loaded.
#include <cstring>

#include "context/network_loading.h"
#include "door/startup.h"
#include "fuzz_board.h"
#include "download/control_files.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("qwk.cfg", data, size);
  FuzzBoard board;
  Door& door = *board.door;
  try {
    board.Attach();
    const char* argv[] = {"qwkdoor", "."};
    ParseCommandLine(door, 2, argv);
    EndIfEnded(LoadNetworkList(door));
    FUZZ_CHECK(door.networks.networkCount >= 0 && door.networks.networkCount <= kMaxNetworks);
    for (int i = 0; i < door.networks.networkCount; ++i) {
      const NetworkEntry& n = door.networks.entries[i];
      FUZZ_CHECK(Terminated(n.directory, sizeof(n.directory)));
      FUZZ_CHECK(Terminated(n.name, sizeof(n.name)));
      size_t length = std::strlen(n.directory);
      FUZZ_CHECK(length == 0 || n.directory[length - 1] == '\\');
    }
    LoadNetworkAreas(door);
    for (int i = 0; i < door.networks.networkCount; ++i) {
      FUZZ_CHECK(door.networks.entries[i].areaCount >= 0 && door.networks.entries[i].areaCount <= kMaxAreas);
    }
    EndIfEnded(ReadControlTemplate(door));
    EndIfEnded(WriteControlFiles(door));
  } catch (const DoorEnded&) {
  }
  return 0;
}
