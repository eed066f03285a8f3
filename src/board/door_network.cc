#include "board/door_network.h"

#include "board/board.h"
#include "board/network_files.h"
#include "support/text.h"

namespace qwk::board {

DoorNetwork::DoorNetwork(Board& board) : dos_(board.DoorDir()), scope_(std::make_unique<NetworkScope>()) {
  scope_->platform = Platform{&kernel_, &dos_, nullptr};
  scope_->host.kernel = &kernel_;
  scope_->host.dos = &dos_;
}

bool DoorNetwork::Load(const NetworkLine& network, bool withNodeConfig, std::string* error) {
  // By the name qwk.cfg gives it, as the door does: relative to the door's
  // directory, it fits the door's field however deep the board lies.
  std::string dir = network.doorName + "\\";
  if (dir.size() >= sizeof(scope_->currentNetworkDir)) {
    *error = "the network's directory is too long";
    return false;
  }
  CopyBounded(scope_->currentNetworkDir, dir.c_str(), sizeof(scope_->currentNetworkDir) - 1);
  if (withNodeConfig && loadNodeConfig(*scope_) != 0) {
    *error = "cannot read the node configuration of " + network.name;
    return false;
  }
  std::string list = StringPrintf("%sareas.bbs", scope_->currentNetworkDir);
  if (loadAreaList(*scope_, list.c_str()) != 0) {
    *error = "cannot read the area list " + list + " of " + network.name;
    return false;
  }
  return true;
}

const AreaEntry* DoorNetwork::FindArea(const std::string& tag) const {
  for (int i = 0; i < scope_->areas.count; ++i) {
    if (EqualNoCase(scope_->areas.entries[i].tag, tag.c_str())) return &scope_->areas.entries[i];
  }
  return nullptr;
}

}  // namespace qwk::board
