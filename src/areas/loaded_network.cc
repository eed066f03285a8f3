// The load sequence of a network's files (see loaded_network.h).
#include "areas/loaded_network.h"

#include <string>

#include "support/text.h"

namespace qwk {

Status ReadNetworkFiles(Dos& dos, Host& host, const char* directory, bool withNodeConfig, LoadedNetwork* network) {
  CopyBounded(network->directory, directory, sizeof(network->directory) - 1);
  if (withNodeConfig && loadNodeConfig(dos, network->directory, &network->node) != 0) {
    return Status::NotFound("cannot read the node configuration");
  }
  std::string path = StringPrintf("%sareas.bbs", network->directory);
  if (!loadAreaList(dos, host, path.c_str(), &network->areas).ok()) {
    return Status::IOError("cannot read the area list " + path);
  }
  return Status::OK();
}

}  // namespace qwk
