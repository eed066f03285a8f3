// The door's one context: every table and record the door's parts share
// (the host session, the network table, the board's identity, the current
// network's node configuration, area table and subscription record, the
// caller's pending pointers and the packet counters). It stands on the
// scopes the lower folders work on (areas/network_scope.h,
// packet/packet_scope.h), so each of them sees only what it needs. A test
// builds a fresh Door over a scripted platform; nothing of this lives in
// globals.
#pragma once

#include <memory>

#include "context/pending_pointers.h"
#include "packet/member_list.h"
#include "packet/packet_scope.h"
#include "platform/kernel.h"
#include "platform/serial.h"

namespace qwk {

struct Door : PacketScope {
  bool pk1Mode = false;
  HighPointers pointers;
  CollectedAreaRecords collectedAreas;  // advanced subscriptions of a download
  CollectedEmail collectedEmail;        // the email a download put into its packet
  PacketMemberList members;             // the files of the packet being built
};

// A door over a platform (not owned); the Host is wired to it.
std::unique_ptr<Door> NewDoor(const Platform& platform);

}  // namespace qwk
