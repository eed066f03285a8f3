// Where a reply goes, from its status and its QWK conference number:
//
//   status        conference                      route
//   '*' '+'       any, or 0 with any status       below localConferenceCount: email
//                                                 at or above it: network area, private
//   '~' '`'       not 0                           comment to the sysop
//   '-' ' '       1 .. localConferenceCount - 1   host conference (number - 1)
//                 localConferenceCount and up     network area, public
//   anything else not 0                           not delivered
//
// A network number that lies in no network's range names no area.
#pragma once

#include <cstdint>

namespace qwk {

struct Door;

enum class ReplyRoute { Email, SysopComment, HostConference, NetworkArea, NoArea, NotDelivered };

struct ReplyDestination {
  ReplyRoute route = ReplyRoute::NotDelivered;
  bool isPrivate = false;        // NetworkArea: a private post
  int16_t network = -1;          // NetworkArea: index into door.networks
  uint16_t hostConference = 0;   // HostConference: n
};

ReplyDestination RouteReply(const Door& door, char status, uint16_t conference);

// The network whose range of QWK numbers holds `conference` (ranges follow
// the networks' current area counts), or -1.
int16_t NetworkForConference(const Door& door, uint16_t conference);

}  // namespace qwk
