// Loading the networks of the NetworkTable for the door: the network's files
// (areas/loaded_network.h) and the renewal of the caller's subscription
// record. Start-up loads every network; the download and the upload load
// each again on their way through the networks. The loaded network is the
// caller's to keep and pass on; the door keeps none.
#pragma once

#include <memory>

#include "areas/loaded_network.h"
#include "context/door.h"

namespace qwk {

// Network `index` loaded: its node configuration, area list and the
// caller's record in it (userAreas, all zeros when there is none); its
// areaCount in door.networks becomes what loaded. Null when its
// configuration or list did not load: then its areaCount stays what it was
// (0 at start-up), for the conference numbers of the networks after it are
// counted from it and must not move within a session because a file could
// not be read for a moment.
std::unique_ptr<LoadedNetwork> LoadNetwork(Door& door, int index);
// A later load within the session (the download's pass through the
// networks): as LoadNetwork, but the network is used only when its list
// holds the areas counted at start-up. One that holds another count now
// (areas added or removed since) is not: its areaCount stays, as the
// numbers the caller has already seen are counted from it. Null then.
std::unique_ptr<LoadedNetwork> ReloadNetwork(Door& door, int index);
// Start-up: every network loaded in table order, each counting 0 areas
// when it does not load.
void LoadNetworkAreas(Door& door);

}  // namespace qwk
