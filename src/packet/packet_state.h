// The parts of the door's state the packet writers work on besides the
// network table: the board's identity, the counters of the packet being
// written and the area tags the collection found. Plain values; the door
// (context/door.h) holds one of each and passes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/network_table.h"

namespace qwk {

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
  // Set by every collector that put something new into the packet.
  bool anythingNew = false;
  // The index files this packet could not write, each reported once.
  std::vector<std::string> unwritableIndexes;
};

// The area tags of each network as the download's collection pass loaded
// it, in area order: control.dat names the collected conferences by them
// when it cannot load a network again.
struct CollectedAreaTags {
  std::vector<std::string> tags[kMaxNetworks];
};

}  // namespace qwk
