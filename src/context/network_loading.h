// Loading the networks of the NetworkTable: each one's node configuration,
// its area list (giving its areaCount) and the renewal of the caller's
// subscription record. Start-up loads every network; the download loads
// each again on its way through the networks.
#pragma once

#include "context/door.h"

namespace qwk {

// Network `index` becomes the current network (currentNetworkDir, node,
// areas, the caller's record in userAreas when there is one); its
// areaCount is what loaded, 0 when its configuration or list did not.
// False when they did not.
bool LoadNetwork(Door& door, int index);
void LoadNetworkAreas(Door& door);

}  // namespace qwk
