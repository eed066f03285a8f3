// A network of the board as the door loads it: read by the door's own
// readers (areas/loaded_network.h), with the door's working directory
// (BOARD/door) as the place its relative DOS names start from, so that the
// tool sees exactly the areas a caller's door sees.
#pragma once

#include <memory>
#include <string>

#include "areas/loaded_network.h"
#include "board/tool_kernel.h"
#include "host/host.h"
#include "platform/dos.h"

namespace qwk::board {

class Board;
struct NetworkLine;

class DoorNetwork {
 public:
  explicit DoorNetwork(Board& board);
  DoorNetwork(const DoorNetwork&) = delete;
  DoorNetwork& operator=(const DoorNetwork&) = delete;

  // Loads the network's area list (and, with `withNodeConfig`, first its
  // node configuration, as the door does before it posts); false with a
  // reason.
  bool Load(const NetworkLine& network, bool withNodeConfig, std::string* error);

  // The area whose tag is `tag` (letter case ignored), or null.
  const AreaEntry* FindArea(const std::string& tag) const;

  LoadedNetwork& network() { return *network_; }
  Host& host() { return host_; }
  PosixDos& dos() { return dos_; }

 private:
  PosixDos dos_;
  ToolKernel kernel_;
  Host host_;
  std::unique_ptr<LoadedNetwork> network_;  // large: on the heap
};

}  // namespace qwk::board
