/*
 * Builds a door around a given platform.
 */
#include "context/door.h"

namespace qwk {

std::unique_ptr<Door> NewDoor(const Platform& platform) {
  auto door = std::make_unique<Door>();
  door->platform = platform;
  // The host holds its own pointers; changing door->platform later does not rewire it.
  door->host.kernel = platform.kernel;
  door->host.dos = platform.dos;
  return door;
}

}  // namespace qwk
