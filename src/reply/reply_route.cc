/*
 * Turns a reply's status character and conference number into a destination. The status, or
 * conference 0, picks the kind of delivery first; for private and public posts, a number at or
 * above localConferenceCount then goes to ToNetwork, which gives NoArea when no network holds it.
 */
#include "reply/reply_route.h"

#include "context/door.h"
#include "packet/conference_numbers.h"

namespace qwk {

int16_t NetworkForConference(const Door& door, uint16_t conference) {
  if (conference < door.localConferenceCount) return -1;
  ConferenceTarget target = ConferenceForNumber(door.networks, door.localConferenceCount, conference);
  return target.kind == ConferenceKind::NetworkArea ? target.network : -1;
}

namespace {

ReplyDestination ToNetwork(const Door& door, uint16_t conference, bool isPrivate) {
  ReplyDestination d;
  d.network = NetworkForConference(door, conference);
  d.route = d.network < 0 ? ReplyRoute::NoArea : ReplyRoute::NetworkArea;
  d.isPrivate = isPrivate;
  return d;
}

}  // namespace

ReplyDestination RouteReply(const Door& door, char status, uint16_t conference) {
  ReplyDestination d;
  bool local = conference < door.localConferenceCount;
  if (status == '*' || status == '+' || conference == 0) {
    if (!local) return ToNetwork(door, conference, true);
    d.route = ReplyRoute::Email;
  } else if (status == '~' || status == '`') {
    // The conference number plays no part here, so a comment never becomes a network post.
    d.route = ReplyRoute::SysopComment;
  } else if (status == '-' || status == ' ') {
    if (!local) return ToNetwork(door, conference, false);
    d.route = ReplyRoute::HostConference;
    // Conference 0 was taken by the first branch, so this cannot wrap: 1 gives 0.
    d.hostConference = static_cast<uint16_t>(conference - 1);
  }
  return d;
}

}  // namespace qwk
