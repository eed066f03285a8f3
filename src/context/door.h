// The door's one context: every table and record the door's parts share,
// each a plain member: the platform and the host session, the network table
// and the conference numbering, the board's identity, the packet counters,
// the caller's pending pointers and what a download collected, and each
// network's files as they were last loaded, kept to be used again while
// nothing they were read from has changed (context/network_loading.h). A
// loaded network (areas/loaded_network.h) handed out is a copy: whoever
// loads one owns it and passes it on. The lower folders are given the members they work on,
// never the door. A test builds a fresh Door over a scripted platform;
// nothing of this lives in globals.
#pragma once

#include <cstdint>
#include <memory>

#include "areas/loaded_network.h"
#include "areas/network_table.h"
#include "context/pending_pointers.h"
#include "host/host.h"
#include "packet/member_list.h"
#include "packet/packet_state.h"
#include "platform/dos.h"
#include "platform/kernel.h"
#include "platform/platform.h"
#include "platform/serial.h"

namespace qwk {

struct Door {
  Platform platform;
  Host host;

  // The directory of qwk.cfg (the door's argument), a DOS name ending in a
  // backslash, "" when none was given.
  char qwkConfigDir[kNetworkDirWidth] = {};
  NetworkTable networks;
  uint16_t localConferenceCount = 1;
  ControlTemplate control;
  PacketCounters packet;
  CollectedAreaTags collectedTags;

  bool pk1Mode = false;
  HighPointers pointers;
  CollectedAreaRecords collectedAreas;  // advanced subscriptions of a download
  CollectedEmail collectedEmail;        // the email a download put into its packet
  PacketMemberList members;             // the files of the packet being built
  std::unique_ptr<KeptNetwork> keptNetworks[kMaxNetworks];  // null: none kept

  Dos& dos() { return *platform.dos; }
};

// A door over a platform (not owned); the Host is wired to it.
std::unique_ptr<Door> NewDoor(const Platform& platform);

}  // namespace qwk
