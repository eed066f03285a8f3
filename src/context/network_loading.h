// Loading the networks of the NetworkTable for the door: the network's files
// (areas/loaded_network.h) and the renewal of the caller's subscription
// record. Start-up loads every network; the download, the upload and the
// area choices load each again on their way through the networks. The door
// keeps each network's last load of its files and uses it again while
// nothing it was read from has changed: the node configuration, the area
// list and each directory its checks listed keep the stamps (file, size,
// modification and change time) they had before they were read, and every
// one of those stamps was settled then (left alone for two seconds before,
// so that no later write can leave it as it was). Anything else is read
// again: another line's edit of a list is seen by the next pass. The
// caller's record is read again at every load (other lines and mirlow
// change it). A loaded network handed out is the caller's to keep and pass
// on.
#pragma once

#include <memory>

#include "areas/loaded_network.h"
#include "context/door.h"

namespace qwk {

// Network `index`'s files (node configuration and area list) into
// *network, the caller's record not read: the door's kept load of them when
// nothing it was read from has changed since (its list's problems told
// again as the load told them), else read again, and kept when they may be
// used again. Fails as ReadNetworkFiles, *network null.
Status LoadNetworkFiles(Door& door, int index, std::unique_ptr<LoadedNetwork>* network);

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
