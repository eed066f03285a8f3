// The door's one context: every table and record the door's parts share
// (the host session, the network table, the board's identity, the current
// network's node configuration, area table and subscription record, the
// caller's pending pointers and the packet counters). A test builds a fresh
// Door over a scripted platform; nothing of this lives in globals.
#pragma once

#include <cstdint>
#include <memory>

#include "areas/area_list.h"
#include "areas/node_config.h"
#include "areas/subscriptions.h"
#include "door/high_pointers.h"
#include "host/host.h"
#include "platform/dos.h"
#include "platform/kernel.h"
#include "platform/serial.h"

namespace qwk {

constexpr int kNetworkDirWidth = 60;   // 59 characters and a NUL
constexpr int kNetworkNameWidth = 80;

struct NetworkEntry {
  char directory[kNetworkDirWidth] = {};  // ends in a backslash when not empty
  char name[kNetworkNameWidth] = {};
  int16_t areaCount = 0;
  uint16_t selected = 0;
};

struct NetworkTable {
  int16_t networkCount = 0;
  NetworkEntry entries[kMaxNetworks];
};

// The board's identity, from the control.dat template.
struct ControlTemplate {
  char bbsName[79] = {};
  char bbsPlace[79] = {};
  char bbsPhone[19] = {};
  char sysopName[32] = "Sysop";
  char sysopSecondName[20] = "SYSOP";
  char bbsNumber[6] = "00000";
  char bbsId[9] = "mirlow";
};

// The QWK packet counters of one download.
struct PacketCounters {
  uint32_t nextBlock = 2;  // 32 bits: a packet may hold more than 65535 blocks
  uint16_t messageCount = 0;
  uint16_t nextLogical = 1;
  // Day number and packed time the message writer used last (0 before the
  // first message).
  uint16_t lastDay = 0;
  uint16_t lastTime = 0;
};

struct Platform {
  Kernel* kernel = nullptr;
  Dos* dos = nullptr;
  Serial* serial = nullptr;
};

struct Door {
  Platform platform;
  Host host;

  char currentNetworkDir[kNetworkDirWidth] = {};
  bool pk1Mode = false;
  NetworkTable networks;
  uint16_t localConferenceCount = 1;
  ControlTemplate control;

  NodeConfig node;
  AreaTable areas;
  UserAreaRecord userAreas;
  HighPointers pointers;
  CollectedAreaRecords collectedAreas;  // advanced subscriptions of a download
  PacketCounters packet;

  Dos& dos() { return *platform.dos; }
};

// A door over a platform (not owned); the Host is wired to it.
std::unique_ptr<Door> NewDoor(const Platform& platform);

}  // namespace qwk
