// The load sequence of a network's files (see loaded_network.h).
#include "areas/loaded_network.h"

#include <string>

#include "support/text.h"

namespace qwk {

namespace {

// The stamp of `name` before it is read; one that cannot be taken is
// left unsettled, so that the load is never used again.
void StampBeforeReading(Dos& dos, const std::string& name, NetworkSources* sources) {
  if (!sources) return;
  FileStamp stamp;
  // The entry is still added below, and a single unsettled stamp is enough to make
  // NetworkSourcesSettled answer false.
  if (!dos.Stamp(DosName(name), &stamp).ok()) stamp.settled = false;
  sources->files.emplace_back(name, stamp);
}

}  // namespace

// Each file is stamped before it is read, so one that changes between the two steps is kept with
// its older stamp and a later comparison can see the difference. Stamped afterwards, the new stamp
// would vouch for the old contents.
Status ReadNetworkFiles(Dos& dos, Host& host, const char* directory, bool withNodeConfig, LoadedNetwork* network,
                        NetworkSources* sources) {
  CopyBounded(network->directory, directory, sizeof(network->directory) - 1);
  if (sources) *sources = NetworkSources{};
  if (withNodeConfig) {
    StampBeforeReading(dos, NodeConfigPath(network->directory), sources);
    if (loadNodeConfig(dos, network->directory, &network->node) != 0) {
      return Status::NotFound("cannot read the node configuration");
    }
  }
  // No separator is added, since the directory brings its own closing backslash; an empty
  // directory gives plain areas.bbs.
  std::string path = StringPrintf("%sareas.bbs", network->directory);
  StampBeforeReading(dos, path, sources);
  if (!loadAreaList(dos, host, path.c_str(), &network->areas, sources ? &sources->areaList : nullptr).ok()) {
    return Status::IOError("cannot read the area list " + path);
  }
  if (sources) sources->listName = path;
  return Status::OK();
}

bool NetworkSourcesSettled(const NetworkSources& sources) {
  if (!sources.areaList.fromListingsAlone) return false;
  for (const auto* stamped : {&sources.files, &sources.areaList.listed}) {
    for (const auto& [name, stamp] : *stamped) {
      if (!stamp.settled) return false;
    }
  }
  return true;
}

bool NetworkSourcesUnchanged(Dos& dos, const NetworkSources& sources) {
  // Asked first, so that an unsettled load is refused without stamping anything again.
  if (!NetworkSourcesSettled(sources)) return false;
  for (const auto* stamped : {&sources.files, &sources.areaList.listed}) {
    for (const auto& [name, then] : *stamped) {
      FileStamp now;
      // A name that can no longer be stamped counts as changed.
      if (!dos.Stamp(DosName(name), &now).ok() || !StampUnchanged(then, now)) return false;
    }
  }
  return true;
}

}  // namespace qwk
