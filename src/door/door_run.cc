// The door from start to end on a wired platform (see door_main.h).
#include "context/network_loading.h"
#include "door/door_main.h"
#include "door/menu.h"
#include "door/startup.h"
#include "reply/control_commands.h"

namespace qwk {

void RunDoor(Door& door, int argc, const char* const* argv) {
  HostAttach(door.host);
  ParseCommandLine(door, argc, argv);
  LoadNetworkList(door);
  LoadNetworkAreas(door);
  ShowGreeting(door);
  ClaimSingleInstance(door);
  CountConferences(door);
  ReadControlTemplate(door);
  LogDoorIdFaults(door);
  DeleteOldPacket(door);
  RunMenu(door);
}

}  // namespace qwk
