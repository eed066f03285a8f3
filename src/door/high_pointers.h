// The caller's high-message pointers: how far the caller has read, kept
// pending in the caller's pointer file "qhigh\<stem>" between the start of a
// download and the setting of the pointers.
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

#include <cstdint>

namespace qwk {

struct Door;

constexpr int kMaxNetworks = 20;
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

}  // namespace qwk

namespace qwk {

// Moves the caller's pointers: mode 0 is the reset of menu choice S (the
// caller filled door.pointers first), mode 1 the step after a confirmed
// download.
void SetHighPointers(Door& door, int mode);

}  // namespace qwk
