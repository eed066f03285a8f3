/*
 * Maps the conference numbers of a packet to their targets and back. Number 0 is email, host
 * conferences follow from 1, and the areas of each network come after them in table order,
 * starting at localConferenceCount. No number is stored: each is summed from the area counts, so a
 * changed count shifts all the networks behind it.
 */
#include "packet/conference_numbers.h"

#include "areas/network_table.h"

namespace qwk {

namespace {

// A network whose lists could not be loaded counts no areas.
uint32_t AreasOf(const NetworkEntry& entry) {
  return entry.areaCount > 0 ? static_cast<uint32_t>(entry.areaCount) : 0;
}

}  // namespace

uint16_t QwkNumberOfHostConference(unsigned n) { return static_cast<uint16_t>(n + 1); }

uint32_t QwkNetworkBase(const NetworkTable& networks, uint16_t localConferenceCount, int network) {
  uint32_t base = localConferenceCount;
  for (int i = 0; i < network && i < networks.networkCount; ++i) {
    base += AreasOf(networks.entries[i]);
  }
  return base;
}

int32_t QwkNumberOfNetworkArea(const NetworkTable& networks, uint16_t localConferenceCount, int network, int area) {
  if (network < 0 || network >= networks.networkCount || area < 0 ||
      static_cast<uint32_t>(area) >= AreasOf(networks.entries[network])) {
    return -1;
  }
  // With localConferenceCount 65 and a first network of 10 areas, area 2 of the second network is
  // 65 + 10 + 2 = 77.
  uint32_t number = QwkNetworkBase(networks, localConferenceCount, network) + static_cast<uint32_t>(area);
  return number <= UINT16_MAX ? static_cast<int32_t>(number) : -1;
}

ConferenceTarget ConferenceForNumber(const NetworkTable& networks, uint16_t localConferenceCount, uint16_t number) {
  ConferenceTarget target;
  if (number == 0) {
    target.kind = ConferenceKind::Email;
    return target;
  }
  // A count of 65 leaves 1 to 64 for host conferences 0 to 63.
  if (number < localConferenceCount) {
    target.kind = ConferenceKind::HostConference;
    target.hostConference = static_cast<uint16_t>(number - 1);
    return target;
  }
  uint32_t start = localConferenceCount;
  for (int i = 0; i < networks.networkCount; ++i) {
    uint32_t count = AreasOf(networks.entries[i]);
    if (number >= start && number < start + count) {
      target.kind = ConferenceKind::NetworkArea;
      target.network = static_cast<int16_t>(i);
      target.area = static_cast<int16_t>(number - start);
      return target;
    }
    start += count;
  }
  // A number past the last area returns the target with its defaults.
  return target;
}

}  // namespace qwk
