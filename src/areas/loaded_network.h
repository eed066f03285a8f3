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

// Sets network->directory to `directory`, then reads the network's node
// configuration (when `withNodeConfig`) and its area list (areas.bbs in the
// directory). A network whose node configuration cannot be read has no
// areas: its list is not read then. OK when both read; otherwise NotFound
// (the node configuration cannot be read or holds no setting) or IOError
// (the area list cannot be read), the message naming which:
// "cannot read the node configuration", "cannot read the area list
// DIR\areas.bbs".
Status ReadNetworkFiles(Dos& dos, Host& host, const char* directory, bool withNodeConfig, LoadedNetwork* network);

}  // namespace qwk
