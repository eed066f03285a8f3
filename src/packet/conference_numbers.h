// The QWK conference numbers of a packet, the one rule that ties the packet
// (headers, index files, control.dat) to the replies that come back:
//
//   0                         private email
//   n + 1                     host conference n (0 .. 63)
//   first + P + j             area j of a network, where first is
//                             door.localConferenceCount and P the sum of the
//                             area counts of the networks before it in
//                             qwk.cfg order
//
// door.localConferenceCount lies one above the QWK number of the highest host
// conference the caller may read, so host and network numbers never overlap,
// even when the readable host conferences have gaps.
#pragma once

#include <cstdint>

namespace qwk {

struct NetworkTable;

enum class ConferenceKind { Email, HostConference, NetworkArea, None };

struct ConferenceTarget {
  ConferenceKind kind = ConferenceKind::None;
  uint16_t hostConference = 0;  // HostConference: n
  int16_t network = -1;         // NetworkArea: index into the network table
  int16_t area = -1;            // NetworkArea: index in the network's area list
};

// What a QWK conference number names, from the number of local conferences and
// the networks' current areaCounts.
ConferenceTarget ConferenceForNumber(const NetworkTable& networks, uint16_t localConferenceCount, uint16_t number);

// The QWK number of host conference n (0 .. 63).
uint16_t QwkNumberOfHostConference(unsigned n);

// The QWK number of the first area of `network` (also where the next network
// would start when `network` is the network count).
uint32_t QwkNetworkBase(const NetworkTable& networks, uint16_t localConferenceCount, int network);

// The QWK number of area `area` of `network`; -1 when the network has no
// such area.
int32_t QwkNumberOfNetworkArea(const NetworkTable& networks, uint16_t localConferenceCount, int network, int area);

}  // namespace qwk
