#include "areas/network_loading.h"

namespace qwk {

void LoadNetworkAreas(Door& door) {
  // Every network keeps 0 areas until the node configuration and the area
  // list can be read.
  for (int i = 0; i < door.networks.networkCount; ++i) door.networks.entries[i].areaCount = 0;
}

}  // namespace qwk
