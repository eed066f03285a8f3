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
// A later load within the session (the download's pass through the
// networks): as LoadNetwork, but the network is used only when its list
// holds the areas counted at start-up. One that holds another count now
// (areas added or removed since) is not: its areaCount stays, as the
// numbers the caller has already seen are counted from it. False then,
// with no areas in door.areas.
bool ReloadNetwork(Door& door, int index);
// Start-up: every network loaded in table order, each counting 0 areas
// when it does not load.
void LoadNetworkAreas(Door& door);

}  // namespace qwk
