// Loading every network of the NetworkTable at start-up: its node
// configuration, its area list (giving its areaCount) and the renewal of the
// caller's subscription record.
#pragma once

#include "context/door.h"

namespace qwk {

void LoadNetworkAreas(Door& door);

}  // namespace qwk
