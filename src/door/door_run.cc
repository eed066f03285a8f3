// The door from start to end on a wired platform (see door_main.h).
#include "context/network_loading.h"
#include "door/door_main.h"
#include "door/menu.h"
#include "door/startup.h"
#include "reply/control_commands.h"

namespace qwk {

namespace {

// Start-up, then the menu; returns the Ended result that ends the door.
Status StartAndServe(Door& door, int argc, const char* const* argv) {
  QWK_RETURN_IF_ENDED(HostAttach(door.host));
  ParseCommandLine(door, argc, argv);
  QWK_RETURN_IF_ENDED(LoadNetworkList(door));
  LoadNetworkAreas(door);
  ShowGreeting(door);
  QWK_RETURN_IF_ENDED(ClaimSingleInstance(door));
  CountConferences(door);
  QWK_RETURN_IF_ENDED(ReadControlTemplate(door));
  LogDoorIdFaults(door);
  DeleteOldPacket(door);
  return RunMenu(door);
}

}  // namespace

void RunDoor(Door& door, int argc, const char* const* argv) {
  Status end = StartAndServe(door, argc, argv);
  // The one place the door ends: the caller hears why (when there is
  // something to say), and the program ends with exit code 0.
  if (!end.message().empty()) PrintText(door.host, end.message().c_str());
  EndDoor(door.host, 0);
}

}  // namespace qwk
