// Loading the networks (see network_loading.h).
#include "context/network_loading.h"

#include "platform/caller_record.h"
#include "support/text.h"

namespace qwk {

namespace {

// The network's files; null when they do not read.
std::unique_ptr<LoadedNetwork> ReadFiles(Door& door, int index) {
  auto network = std::make_unique<LoadedNetwork>();
  if (ReadNetworkFiles(door.dos(), door.host, door.networks.entries[index].directory, true, network.get()) !=
      NetworkRead::Read) {
    return nullptr;
  }
  return network;
}

// Reads the caller's record in the network and renews its stamp when the
// caller takes part in it. A record already stamped with the caller's date
// is not written again: it would be the same bytes.
void RenewCallerStamp(Door& door, LoadedNetwork& network) {
  if (!LoadUserAreas(door.host, network.directory, &network.userAreas).ok()) return;
  const uint16_t stamp = network.userAreas.Stamp();
  if (stamp != 0 && stamp != CallerRecord(door.host.Caller()).date()) {
    SaveUserAreas(door.host, network.directory, &network.userAreas);
  }
}

}  // namespace

std::unique_ptr<LoadedNetwork> LoadNetwork(Door& door, int index) {
  std::unique_ptr<LoadedNetwork> network = ReadFiles(door, index);
  if (!network) return nullptr;
  door.networks.entries[index].areaCount = network->areas.count;
  RenewCallerStamp(door, *network);
  return network;
}

std::unique_ptr<LoadedNetwork> ReloadNetwork(Door& door, int index) {
  NetworkEntry& entry = door.networks.entries[index];
  std::unique_ptr<LoadedNetwork> network = ReadFiles(door, index);
  if (!network) return nullptr;
  if (network->areas.count != entry.areaCount) {
    LogEvent(door.host, "network %s has %d areas now, %d when the door started; not used until the next call",
             entry.name, static_cast<int>(network->areas.count), static_cast<int>(entry.areaCount));
    return nullptr;
  }
  RenewCallerStamp(door, *network);
  return network;
}

void LoadNetworkAreas(Door& door) {
  // Start-up counts from nothing: a network that does not load has 0 areas.
  for (int i = 0; i < door.networks.networkCount; ++i) {
    door.networks.entries[i].areaCount = 0;
    LoadNetwork(door, i);
  }
}

}  // namespace qwk
