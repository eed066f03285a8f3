// What the delivery of one reply file keeps from one reply to the next: the
// network it has loaded (node configuration, area list and the caller's
// subscription record). A packet's replies into one network load it once,
// not once a reply; a reply into another network loads that one instead.
// The caller's access to each area of the loaded network is looked up once
// as well.
#pragma once

#include <cstdint>

#include "areas/area_list.h"

namespace qwk {

struct ReplySession {
  int16_t loadedNetwork = -1;  // index into door.networks, -1: none yet
  // Per area of the loaded network: -1 not looked up yet, else the result
  // of AreaAccessAllowed.
  int8_t access[kMaxAreas];

  ReplySession() { ForgetAccess(); }
  void ForgetAccess() {
    for (int8_t& a : access) a = -1;
  }
};

}  // namespace qwk
