// Loading the networks (see network_loading.h).
#include "context/network_loading.h"

#include <string>

#include "support/text.h"

namespace qwk {

namespace {

// Network `index` becomes the current network and its node configuration
// and area list are read; false when either does not read.
bool LoadNetworkFiles(Door& door, int index) {
  NetworkEntry& network = door.networks.entries[index];
  CopyBounded(door.currentNetworkDir, network.directory, sizeof(door.currentNetworkDir) - 1);
  // A network whose node configuration cannot be read has no areas; its
  // area list is not read.
  if (loadNodeConfig(door) != 0) return false;
  std::string path = StringPrintf("%sareas.bbs", door.currentNetworkDir);
  return loadAreaList(door, path.c_str()) == 0;
}

// Renews the stamp of a caller who takes part in the current network.
void RenewCallerStamp(Door& door) {
  if (LoadUserAreas(door) == 1 && door.userAreas.Stamp() != 0) SaveUserAreas(door);
}

}  // namespace

bool LoadNetwork(Door& door, int index) {
  if (!LoadNetworkFiles(door, index)) return false;
  door.networks.entries[index].areaCount = door.areas.count;
  RenewCallerStamp(door);
  return true;
}

bool ReloadNetwork(Door& door, int index) {
  NetworkEntry& network = door.networks.entries[index];
  if (!LoadNetworkFiles(door, index)) return false;
  if (door.areas.count != network.areaCount) {
    LogEvent(door.host, "network %s has %d areas now, %d when the door started; not used until the next call",
             network.name, static_cast<int>(door.areas.count), static_cast<int>(network.areaCount));
    door.areas.count = 0;
    return false;
  }
  RenewCallerStamp(door);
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
