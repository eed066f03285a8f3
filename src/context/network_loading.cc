// Loading the networks (see network_loading.h).
#include "context/network_loading.h"

#include <string>

#include "support/text.h"

namespace qwk {

bool LoadNetwork(Door& door, int index) {
  NetworkEntry& network = door.networks.entries[index];
  CopyBounded(door.currentNetworkDir, network.directory, sizeof(door.currentNetworkDir) - 1);
  // A network whose node configuration cannot be read has no areas; its
  // area list is not read.
  if (loadNodeConfig(door) != 0) return false;
  std::string path = StringPrintf("%sareas.bbs", door.currentNetworkDir);
  if (loadAreaList(door, path.c_str()) != 0) return false;
  network.areaCount = door.areas.count;
  // Renew the stamp of a caller who takes part in this network.
  if (LoadUserAreas(door) == 1 && door.userAreas.Stamp() != 0) SaveUserAreas(door);
  return true;
}

void LoadNetworkAreas(Door& door) {
  // Start-up counts from nothing: a network that does not load has 0 areas.
  for (int i = 0; i < door.networks.networkCount; ++i) {
    door.networks.entries[i].areaCount = 0;
    LoadNetwork(door, i);
  }
}

}  // namespace qwk
