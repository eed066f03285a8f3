// A network as the door loads it: a plain value that whoever loaded it owns
// and passes on. It holds the network's directory (a DOS name relative to the
// door's working directory, as qwk.cfg gives it), its node configuration,
// its area table and, once read, the caller's subscription record in it.
//
// ReadNetworkFiles is the one load sequence of a network's files, used by
// the door's start-up and its download, upload and pointer passes and by
// mirlow alike; what a caller's subscription record adds to it is the
// door's (context/network_loading.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "areas/area_list.h"
#include "areas/network_table.h"
#include "areas/node_config.h"
#include "areas/subscriptions.h"
#include "support/status.h"

namespace qwk {

class Dos;
struct Host;

struct LoadedNetwork {
  char directory[kNetworkDirWidth] = {};  // ends in a backslash when not empty
  NodeConfig node;
  AreaTable areas;
  UserAreaRecord userAreas;
};

// What a load of a network's files rests on: the stamps of the node
// configuration and the area list, taken before each was read, and what
// the area list's checks rest on (areas/area_list.h). A later load would
// read the same when every stamp is settled and still the same and the
// checks were answered from the listings alone; then the load can be used
// again instead, its problems told as the load told them.
struct NetworkSources {
  std::vector<std::pair<std::string, FileStamp>> files;  // DOS name, stamp
  std::string listName;
  AreaListSources areaList;
};

// Sets network->directory to `directory`, then reads the network's node
// configuration (when `withNodeConfig`) and its area list (areas.bbs in the
// directory). A network whose node configuration cannot be read has no
// areas: its list is not read then. OK when both read; otherwise NotFound
// (the node configuration cannot be read or holds no setting) or IOError
// (the area list cannot be read), the message naming which:
// "cannot read the node configuration", "cannot read the area list
// DIR\areas.bbs".
// *sources, when given, receives what the load rests on.
Status ReadNetworkFiles(Dos& dos, Host& host, const char* directory, bool withNodeConfig, LoadedNetwork* network,
                        NetworkSources* sources = nullptr);

// A network's files as one load read them (the caller's record not among
// them), with what that load rests on.
struct KeptNetwork {
  LoadedNetwork network;
  NetworkSources sources;
};

// Whether every stamp of `sources` is settled and the area list's checks
// were answered from the listings alone: only such a load can be found
// unchanged later.
bool NetworkSourcesSettled(const NetworkSources& sources);
// Whether a load that rests on `sources` may be used again (see
// NetworkSources): settled, and each file and directory stamped again by
// its name gives the same stamp.
bool NetworkSourcesUnchanged(Dos& dos, const NetworkSources& sources);

}  // namespace qwk
