// What the area operations work on: the platform, the host session and the
// current network's state (its directory, node configuration, area table and
// the caller's subscription record). The door's context (context/door.h) is
// built on it; the area code sees nothing more of the door.
#pragma once

#include "areas/area_list.h"
#include "areas/network_table.h"
#include "areas/node_config.h"
#include "areas/subscriptions.h"
#include "host/host.h"
#include "platform/dos.h"
#include "platform/platform.h"

namespace qwk {

struct NetworkScope {
  Platform platform;
  Host host;

  char currentNetworkDir[kNetworkDirWidth] = {};
  NodeConfig node;
  AreaTable areas;
  UserAreaRecord userAreas;

  Dos& dos() { return *platform.dos; }
};

}  // namespace qwk
