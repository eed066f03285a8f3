// The conference numbers, both ways, with gaps among the host conferences
// and a network that counts no areas.
#include "packet/conference_numbers.h"

#include <gtest/gtest.h>

#include "context/door.h"

namespace qwk::test {

namespace {

// Checks the mapping between QWK numbers and their targets: 0 is email, host conferences come
// next, and network areas follow, one network after another. CheckTable takes each row from number
// to target and, for host conferences and network areas, back to the number. It compares only the
// fields that matter for the row's kind, so the other zeros in a row are fillers. DoorWith builds
// a door with just the values this mapping needs.
struct Expect {
  uint16_t number;
  ConferenceKind kind;
  int host, network, area;
};

void CheckTable(const Door& door, const std::vector<Expect>& table) {
  for (const Expect& e : table) {
    SCOPED_TRACE(e.number);
    ConferenceTarget t = ConferenceForNumber(door.networks, door.localConferenceCount, e.number);
    EXPECT_EQ(t.kind, e.kind);
    if (e.kind == ConferenceKind::HostConference) {
      EXPECT_EQ(t.hostConference, e.host);
      // A host conference keeps its own index plus 1 even across gaps, so conference 5 is number
      // 6.
      EXPECT_EQ(QwkNumberOfHostConference(t.hostConference), e.number);
    }
    if (e.kind == ConferenceKind::NetworkArea) {
      EXPECT_EQ(t.network, e.network);
      EXPECT_EQ(t.area, e.area);
      EXPECT_EQ(QwkNumberOfNetworkArea(door.networks, door.localConferenceCount, e.network, e.area), e.number);
    }
  }
}

std::unique_ptr<Door> DoorWith(uint16_t first, std::initializer_list<int16_t> areaCounts) {
  auto door = std::make_unique<Door>();
  // Despite its name this is the first network number, not a count: readable conferences 0, 1 and
  // 5 give 7.
  door->localConferenceCount = first;
  // The post-increment picks the entry and counts it in one step, so networks get their indexes in
  // list order.
  for (int16_t count : areaCounts) door->networks.entries[door->networks.networkCount++].areaCount = count;
  return door;
}

using K = ConferenceKind;

}  // namespace

TEST(ConferenceNumbersTest, GapsInHostConferencesAndAnEmptyNetwork) {
  // Readable host conferences 0, 1 and 5 (QWK 1, 2, 6): networks start at 7.
  // Network 1 did not load and counts no areas.
  auto door = DoorWith(7, {3, 0, 5});
  // Network 0 covers 7 to 9. Network 1 adds nothing, so 10 belongs to network 2, which runs to 14
  // (10 + 5 - 1), and 15 is past the end.
  CheckTable(*door, {{0, K::Email, 0, 0, 0},
                     {1, K::HostConference, 0, 0, 0},
                     {6, K::HostConference, 5, 0, 0},
                     {7, K::NetworkArea, 0, 0, 0},
                     {9, K::NetworkArea, 0, 0, 2},
                     {10, K::NetworkArea, 0, 2, 0},
                     {14, K::NetworkArea, 0, 2, 4},
                     {15, K::None, 0, 0, 0},
                     {65535, K::None, 0, 0, 0}});
  EXPECT_EQ(QwkNetworkBase(door->networks, door->localConferenceCount, 0), 7u);
  EXPECT_EQ(QwkNetworkBase(door->networks, door->localConferenceCount, 1), 10u);
  EXPECT_EQ(QwkNetworkBase(door->networks, door->localConferenceCount, 2), 10u);
  // An index equal to the network count gives the end of the numbering, although asking for an
  // area of that network gives -1.
  EXPECT_EQ(QwkNetworkBase(door->networks, door->localConferenceCount, 3), 15u);
  // Area 3 is one past the last of network 0. Plain addition would give 10, which is the first
  // area of network 2.
  EXPECT_EQ(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, 0, 3), -1);
  EXPECT_EQ(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, 1, 0), -1);
  EXPECT_EQ(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, 3, 0), -1);
  EXPECT_EQ(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, -1, 0), -1);
}

TEST(ConferenceNumbersTest, ConferencesWithoutGapsKeepTheCountRule) {
  CheckTable(*DoorWith(4, {3, 5}), {{3, K::HostConference, 2, 0, 0},
                                    {4, K::NetworkArea, 0, 0, 0},
                                    {7, K::NetworkArea, 0, 1, 0},
                                    {12, K::None, 0, 0, 0}});
  // Network 1 starts at 5 + 4 = 9, so 11 is its area 2.
  CheckTable(*DoorWith(5, {4, 6}), {{11, K::NetworkArea, 0, 1, 2}});
  // No readable host conference: networks start right after email.
  CheckTable(*DoorWith(1, {2}), {{1, K::NetworkArea, 0, 0, 0}, {3, K::None, 0, 0, 0}});
  // A negative count (never loaded) counts as no areas.
  CheckTable(*DoorWith(1, {-1, 2}), {{1, K::NetworkArea, 0, 1, 0}});
}

}  // namespace qwk::test
