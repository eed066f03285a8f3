#include "board/door_network.h"

#include "board/board.h"
#include "board/network_files.h"
#include "support/text.h"

namespace qwk::board {

DoorNetwork::DoorNetwork(Board& board) : dos_(board.DoorDir()), network_(std::make_unique<LoadedNetwork>()) {
  host_.kernel = &kernel_;
  host_.dos = &dos_;
}

bool DoorNetwork::Load(const NetworkLine& network, bool withNodeConfig, std::string* error) {
  // By the name qwk.cfg gives it, as the door does: relative to the door's
  // directory, it fits the door's field however deep the board lies.
  std::string dir = network.doorName.str() + "\\";
  if (dir.size() >= sizeof(network_->directory)) {
    *error = "the network's directory is too long";
    return false;
  }
  Status read = ReadNetworkFiles(dos_, host_, dir.c_str(), withNodeConfig, network_.get());
  if (read.ok()) return true;
  *error = read.message() + " of " + network.name;
  return false;
}

const AreaEntry* DoorNetwork::FindArea(const std::string& tag) const {
  for (int i = 0; i < network_->areas.count; ++i) {
    if (EqualNoCase(network_->areas.entries[i].tag, tag.c_str())) return &network_->areas.entries[i];
  }
  return nullptr;
}

}  // namespace qwk::board
