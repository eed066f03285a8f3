/*
 * Checks how a status character and a conference number choose where a reply goes. The fixture
 * sets the conference and area counts by hand, which fixes the number ranges both tests rely on.
 * One test runs a table of pairs through RouteReply; the other asks NetworkForConference at the
 * edges of the ranges, then changes a count to show that they move.
 */
#include "reply/reply_route.h"

#include <gtest/gtest.h>

#include "door_fixture.h"

namespace qwk::test {

class ReplyRouteTest : public DoorFixture {
 protected:
  // localConferenceCount 4; two networks of 3 and 5 areas: QWK numbers 4..6
  // and 7..11.
  void SetUp() override {
    door->localConferenceCount = 4;
    door->networks.networkCount = 2;
    door->networks.entries[0].areaCount = 3;
    door->networks.entries[1].areaCount = 5;
  }
};

// Conference 0 is email whatever the status, even '%', which is not delivered in conference 2. '~'
// goes to the sysop from 500 too, a number outside every range.
TEST_F(ReplyRouteTest, StatusAndConferenceChooseTheDelivery) {
  using R = ReplyRoute;
  struct Case {
    char status;
    uint16_t conference;
    R route;
    bool isPrivate;
    int network;
    // Counted from 0, so conference 3 gives 2. It stays 0 on the other routes, where it tells
    // nothing.
    int hostConference;
  } cases[] = {
      {'+', 0, R::Email, false, -1, 0},
      {'*', 0, R::Email, false, -1, 0},
      {'-', 0, R::Email, false, -1, 0},
      {' ', 0, R::Email, false, -1, 0},
      {'~', 0, R::Email, false, -1, 0},
      {'%', 0, R::Email, false, -1, 0},
      {'*', 2, R::Email, false, -1, 0},
      {'+', 3, R::Email, false, -1, 0},
      {'*', 4, R::NetworkArea, true, 0, 0},
      {'+', 9, R::NetworkArea, true, 1, 0},
      {'*', 12, R::NoArea, true, -1, 0},
      {'~', 1, R::SysopComment, false, -1, 0},
      {'`', 3, R::SysopComment, false, -1, 0},
      {'~', 6, R::SysopComment, false, -1, 0},
      {'~', 500, R::SysopComment, false, -1, 0},
      {' ', 1, R::HostConference, false, -1, 0},
      {'-', 3, R::HostConference, false, -1, 2},
      {' ', 4, R::NetworkArea, false, 0, 0},
      {'-', 6, R::NetworkArea, false, 0, 0},
      {' ', 7, R::NetworkArea, false, 1, 0},
      {' ', 11, R::NetworkArea, false, 1, 0},
      {' ', 12, R::NoArea, false, -1, 0},
      {'-', 65535, R::NoArea, false, -1, 0},
      {'%', 2, R::NotDelivered, false, -1, 0},
      {'\0', 5, R::NotDelivered, false, -1, 0},
      {'\x1b', 1, R::NotDelivered, false, -1, 0},
  };
  for (const Case& c : cases) {
    // The status is traced as a number because '\0' and '\x1b' would not show in a failure
    // message.
    SCOPED_TRACE(std::string("status ") + std::to_string(static_cast<int>(c.status)) + " conference " +
                 std::to_string(c.conference));
    ReplyDestination d = RouteReply(*door, c.status, c.conference);
    EXPECT_EQ(d.route, c.route);
    EXPECT_EQ(d.isPrivate, c.isPrivate);
    EXPECT_EQ(d.network, c.network);
    EXPECT_EQ(d.hostConference, c.hostConference);
  }
}

TEST_F(ReplyRouteTest, NetworkRangesFollowTheCurrentAreaCounts) {
  EXPECT_EQ(NetworkForConference(*door, 3), -1);
  EXPECT_EQ(NetworkForConference(*door, 4), 0);
  EXPECT_EQ(NetworkForConference(*door, 6), 0);
  EXPECT_EQ(NetworkForConference(*door, 7), 1);
  EXPECT_EQ(NetworkForConference(*door, 11), 1);
  EXPECT_EQ(NetworkForConference(*door, 12), -1);
  // A network that failed to load counts no areas: the later ranges move down.
  door->networks.entries[0].areaCount = 0;
  // Network 1 now starts at 4 + 0 = 4 and ends before 4 + 0 + 5 = 9, but keeps its index.
  EXPECT_EQ(NetworkForConference(*door, 4), 1);
  EXPECT_EQ(NetworkForConference(*door, 8), 1);
  EXPECT_EQ(NetworkForConference(*door, 9), -1);
}

}  // namespace qwk::test
