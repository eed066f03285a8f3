// Adding to and clearing the door's packet member list.
#include "download/packet_members.h"

namespace qwk {

void AddPacketMember(Door& door, const char* name, int keep) {
  if (door.members.Add(name, keep) >= 0) return;
  PrintText(door.host, "Out of memory\r");
  door.members.Clear();
  EndDoor(door.host, 0);
}

void ClearPacketMembers(Door& door) { door.members.Clear(); }

}  // namespace qwk
