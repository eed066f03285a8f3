// Adding to and clearing the door's packet member list.
#include "download/packet_members.h"

namespace qwk {

Status AddPacketMember(Door& door, const char* name, int keep) {
  if (door.members.Add(name, keep) >= 0) return Status::OK();
  door.members.Clear();
  return Status::Ended("Out of memory\r");
}

void ClearPacketMembers(Door& door) { door.members.Clear(); }

}  // namespace qwk
