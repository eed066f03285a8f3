// Temporary stand-ins for the area loaders, until the real ones are merged:
// every network fails to load.
#include "areas/area_list.h"
#include "areas/node_config.h"

namespace qwk {

int16_t loadNodeConfig(Door&) { return -1; }
int16_t loadAreaList(Door&, const char*) { return -1; }

}  // namespace qwk
