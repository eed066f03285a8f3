// Loading the networks (see network_loading.h).
#include "context/network_loading.h"

#include <cstring>
#include <string>

#include "areas/node_config.h"
#include "platform/caller_record.h"
#include "support/text.h"

namespace qwk {

namespace {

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

Status LoadNetworkFiles(Door& door, int index, std::unique_ptr<LoadedNetwork>* network) {
  network->reset();
  std::unique_ptr<KeptNetwork>& kept = door.keptNetworks[index];
  const char* directory = door.networks.entries[index].directory;
  // Kept for this directory and node configuration (MIRLECHO may name the
  // mailer's), and none of its sources changed.
  if (kept && std::strcmp(kept->network.directory, directory) == 0 && !kept->sources.files.empty() &&
      kept->sources.files.front().first == NodeConfigPath(directory) &&
      NetworkSourcesUnchanged(door.dos(), kept->sources)) {
    // What a load now would read: the kept load, its problems told again.
    ReportAreaListProblems(door.host, kept->sources.listName.c_str(), kept->sources.areaList.problems);
    *network = std::make_unique<LoadedNetwork>(kept->network);
    return Status::OK();
  }
  kept.reset();
  auto read = std::make_unique<KeptNetwork>();
  QWK_RETURN_IF_ERROR(ReadNetworkFiles(door.dos(), door.host, directory, true, &read->network, &read->sources));
  *network = std::make_unique<LoadedNetwork>(read->network);
  // Only a load whose sources are settled can be found unchanged later.
  if (NetworkSourcesSettled(read->sources)) kept = std::move(read);
  return Status::OK();
}

Status LoadNetwork(Door& door, int index, std::unique_ptr<LoadedNetwork>* network) {
  QWK_RETURN_IF_ERROR(LoadNetworkFiles(door, index, network));
  door.networks.entries[index].areaCount = (*network)->areas.count;
  RenewCallerStamp(door, **network);
  return Status::OK();
}

Status ReloadNetwork(Door& door, int index, std::unique_ptr<LoadedNetwork>* network) {
  NetworkEntry& entry = door.networks.entries[index];
  QWK_RETURN_IF_ERROR(LoadNetworkFiles(door, index, network));
  if ((*network)->areas.count != entry.areaCount) {
    std::string why = StringPrintf("network %s has %d areas now, %d when the door started", entry.name,
                                   static_cast<int>((*network)->areas.count), static_cast<int>(entry.areaCount));
    LogEvent(door.host, "%s; not used until the next call", why.c_str());
    network->reset();
    return Status::InvalidArgument(why);
  }
  RenewCallerStamp(door, **network);
  return Status::OK();
}

void LoadNetworkAreas(Door& door) {
  // Start-up counts from nothing: a network that does not load has 0 areas,
  // and is not told of: it is simply left out.
  for (int i = 0; i < door.networks.networkCount; ++i) {
    door.networks.entries[i].areaCount = 0;
    std::unique_ptr<LoadedNetwork> loaded;
    LoadNetwork(door, i, &loaded).IgnoreError();
  }
}

}  // namespace qwk
