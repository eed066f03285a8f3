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

// Network `index` loaded into *network: its node configuration, area list
// and the caller's record in it (userAreas, all zeros when there is none);
// its areaCount in door.networks becomes what loaded. When its
// configuration or list did not load, *network is null and the failure is
// ReadNetworkFiles's: then its areaCount stays what it was (0 at start-up),
// for the conference numbers of the networks after it are counted from it
// and must not move within a session because a file could not be read for
// a moment.
Status LoadNetwork(Door& door, int index, std::unique_ptr<LoadedNetwork>* network);
// A later load within the session (the download's pass through the
// networks): as LoadNetwork, but the network is used only when its list
// holds the areas counted at start-up. One that holds another count now
// (areas added or removed since) is not: its areaCount stays, as the
// numbers the caller has already seen are counted from it; *network is
// null then, the result InvalidArgument, and the board's log says so.
Status ReloadNetwork(Door& door, int index, std::unique_ptr<LoadedNetwork>* network);
// Start-up: every network loaded in table order, each counting 0 areas
// when it does not load.
void LoadNetworkAreas(Door& door);

}  // namespace qwk
