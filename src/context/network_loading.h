// Loading the networks of the NetworkTable: each one's node configuration,
// its area list (giving its areaCount) and the renewal of the caller's
// subscription record. Start-up loads every network; the download loads
// each again on its way through the networks.
#pragma once

#include "context/door.h"

namespace qwk {

// Network `index` becomes the current network (currentNetworkDir, node,
// areas, the caller's record in userAreas when there is one); its
// areaCount is what loaded. False when its configuration or list did not
// load: then its areaCount stays what it was (0 at start-up), for the
// conference numbers of the networks after it are counted from it and
// must not move within a session because a file could not be read for a
// moment; the areas are then not to be used.
bool LoadNetwork(Door& door, int index);
// Start-up: every network loaded in table order, each counting 0 areas
// when it does not load.
void LoadNetworkAreas(Door& door);

}  // namespace qwk
