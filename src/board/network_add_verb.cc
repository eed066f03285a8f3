// mirlow network add: a FidoNet network for the door (see network_files.h).
#include <cstdio>

#include "board/board.h"
#include "board/network_files.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

// Creates a FidoNet network on a board from the command line. It checks the arguments, opens the
// board, hands the work to AddNetwork and prints the name, directory and node address that came
// out. Wrong arguments return through Usage before the board is opened; a board that does not open
// or a network that cannot be added returns through Fail with the reason.
int RunNetworkAdd(const Args& args) {
  Options o(args, {}, {"--address"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("network add needs BOARD and NAME");
  // Without --address this keeps the defaults of FidoAddress, so the node written is 1:1/1.
  FidoAddress address;
  if (o.Has("--address") && !ParseFidoAddress(o.Get("--address"), &address)) {
    return Usage("--address must be a FidoNet address ZONE:NET/NODE, e.g. 2:250/12");
  }
  std::string error;
  Board board;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  NetworkLine made;
  if (!AddNetwork(board, o.positional()[1], address, &made, &error)) return Fail(error);
  std::printf("Network %s added at %s as node %d:%d/%d.\n", made.name.c_str(), made.directory.c_str(),
              address.zone, address.net, address.node);
  return 0;
}

}  // namespace

MIRLOW_VERB("network add", "BOARD NAME [--address ZONE:NET/NODE]",
            "Adds a FidoNet network to the board: the directory BOARD/net/NAME with its\n"
            "CONFIG.DOG (the board's node address, default 1:1/1) and an AREAS.BBS holding\n"
            "the origin line, and the network's name and directory in the door's qwk.cfg.\n"
            "Add its areas with 'mirlow area add'.",
            RunNetworkAdd);

}  // namespace qwk::board
