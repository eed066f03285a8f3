// The caller's high-message pointers: how far the caller has read, kept
// pending in the caller's pointer file "qhigh\<stem>" between the start of a
// download and the setting of the pointers, and the step that moves them into
// the caller's records (host record, email, bulletin file, each network's
// subscription record), after a confirmed download or as the reset of menu
// choice S.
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

#include "areas/subscriptions.h"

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

// Keeps door.userAreas as network `network`'s advanced record.
void KeepCollectedAreas(Door& door, int network);
// Forgets every kept record (at the start of a download, or when the caller
// declines to set the pointers).
void ForgetCollectedAreas(Door& door);

// Fills door.pointers from the caller's pointer file, or, without one, from
// the caller's record with every flag 0 (and writes the file).
void LoadHighPointers(Door& door);
// Writes door.pointers to the pointer file; silently nothing when it cannot
// be created.
void SaveHighPointers(Door& door);
// Deletes the pointer file (a missing one is no error).
void RemoveHighPointers(Door& door);

// Moves the caller's pointers: mode 0 is the reset of menu choice S (the
// caller filled door.pointers first; every subscribed area's last-read
// number goes to the door's mark of the area), mode 1 the step after a
// confirmed download (each flagged network stores the record its collection
// kept, see CollectedAreaRecords).
void SetHighPointers(Door& door, int mode);

// Inserts "Your mail to <sender> has been delivered." for the email record
// being marked read (8316 bytes, the email record layout), dated now.
void SendDeliveryNotice(Door& door, const uint8_t* email);

}  // namespace qwk
