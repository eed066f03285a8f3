// The caller's pending high-message pointers, kept in the caller's pointer
// file "qhigh\<stem>" between the start of a download and the setting of the
// pointers (pointers/high_pointers.h), and the subscription records a
// download advanced.
//
// HighPointers (58 bytes, little-endian, no padding) — the pointer file:
//   OFFSET SIZE DESCRIPTION
//      0     4  packetTime: seconds since 1970 (signed)
//      4     2  messageBaseDay
//      6     2  messageBaseTime
//      8     2  filesDay
//     10    40  networkFlags: 20 words
//     50     2  emailFlag
//     52     2  publicFlag
//     54     2  bulletinFlag (exactly 1 = store bulletin times)
//     56     2  filesFlag
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "areas/network_table.h"
#include "areas/subscriptions.h"

namespace qwk {

constexpr uint32_t kHighPointersSize = 58;

struct HighPointers {
  int32_t packetTime = 0;
  uint16_t messageBaseDay = 0;
  uint16_t messageBaseTime = 0;
  uint16_t filesDay = 0;
  uint16_t networkFlags[kMaxNetworks] = {};
  uint16_t emailFlag = 0;
  uint16_t publicFlag = 0;
  uint16_t bulletinFlag = 0;
  uint16_t filesFlag = 0;
};

void EncodeHighPointers(const HighPointers& p, uint8_t* out /*58 bytes*/);
void DecodeHighPointers(const uint8_t* in /*58 bytes*/, HighPointers* p);

// The subscription records a download advanced, one per collected network,
// kept until the caller confirms the transfer (the door holds only one
// network's record in door.userAreas at a time). The collection keeps each
// network's record right after advancing it; SetHighPointers mode 1 stores
// the kept ones and forgets them; a declined download forgets them.
struct CollectedAreaRecords {
  bool kept[kMaxNetworks] = {};
  UserAreaRecord records[kMaxNetworks];
};

// The caller's email records a download put into the packet, in the order
// the collection met them, each known by a checksum of its image (status
// word aside). After a confirmed download only these are marked read: mail
// that came in while the packet was being made or sent stays new.
class CollectedEmail {
 public:
  void Clear() {
    checksums_.clear();
    next_ = 0;
  }
  // A record taken into the packet (kEmailSize bytes).
  void Remember(const uint8_t* record);
  // Whether `record`, met while walking the caller's unread mail in the
  // same order, is the next one collected; it then counts as met. Mail that
  // came in since lies behind the collected mail in the walk, or matches
  // none of it.
  bool TakeIfCollected(const uint8_t* record);

 private:
  std::vector<uint32_t> checksums_;
  size_t next_ = 0;
};

}  // namespace qwk
