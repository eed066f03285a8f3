// The packet member list (see member_list.h).
#include "packet/member_list.h"

#include <cstdlib>
#include <cstring>

namespace qwk {

int PacketMemberList::Add(const char* name, int keepFlag) {
  if (count >= kMaxPacketMembers) return 0;
  size_t length = std::strlen(name);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, name, length + 1);
  names[count] = copy;
  keep[count] = keepFlag ? 1 : 0;
  // Counted last, so a failed allocation leaves the list as it was.
  ++count;
  return 1;
}

// Only the first `count` slots hold copies, so a second call frees nothing; old keep flags stay
// until Add overwrites them.
void PacketMemberList::Clear() {
  for (int i = 0; i < count; ++i) {
    std::free(names[i]);
    names[i] = nullptr;
  }
  count = 0;
}

}  // namespace qwk
