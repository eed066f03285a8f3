// CONFIG.DOG, a network's node configuration: the board's addresses and the
// tosser's lock, through the pure parser alone (no board, no kernel).
#include <string>

#include "areas/node_config.h"
#include "fuzz_board.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  NodeConfig node;
  bool settings = ParseNodeConfig(bytes, &node);
  FUZZ_CHECK(node.addressCount >= 0 && node.addressCount <= kMaxAddresses);
  FUZZ_CHECK(Terminated(node.tosserLock, sizeof(node.tosserLock)));
  // Addresses come only from setting lines.
  FUZZ_CHECK(settings || node.addressCount == 0);
  return 0;
}
