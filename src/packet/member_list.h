// The packet member list of one download: the names of the files that go
// into the QWK packet, in the order they were added, each with a keep flag
// (1: the file stays in the working directory after packing, 0: it is a
// member made for this packet and is deleted once packed). The list owns a
// heap copy of every name. It is empty outside a download.
#pragma once

#include <cstdint>

namespace qwk {

constexpr int kMaxPacketMembers = 300;

struct PacketMemberList {
  int count = 0;
  char* names[kMaxPacketMembers] = {};
  uint8_t keep[kMaxPacketMembers] = {};

  PacketMemberList() = default;
  PacketMemberList(const PacketMemberList&) = delete;
  PacketMemberList& operator=(const PacketMemberList&) = delete;
  ~PacketMemberList() { Clear(); }

  // Appends a copy of `name`: 1 when added, 0 when the list is full (the
  // name is then ignored), -1 when the copy could not be allocated.
  int Add(const char* name, int keepFlag);
  // Frees every copy and empties the list.
  void Clear();
};

}  // namespace qwk
