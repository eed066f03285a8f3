#include "packet/control_dat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "areas/area_list.h"
#include "areas/node_config.h"
#include "packet/packet_scope.h"
#include "packet/conference_numbers.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr size_t kPairNameWidth = 13;

void AppendPair(std::string& pairs, unsigned number, const char* name) {
  pairs += std::to_string(number);
  pairs += '\n';
  pairs.append(name, strnlen(name, kPairNameWidth));
  pairs += '\n';
}

}  // namespace

void WriteControlDat(PacketScope& door) {
  FILE* f = door.dos().Open("control.dat", "w");
  if (!f) {
    PrintText(door.host, "Cannot open control.dat\r");
    EndDoor(door.host, 0);
  }

  // The conference pairs come first, so that line 11 can count them: the
  // networks are loaded here, and what loads now is what the packet lists.
  std::string pairs;
  unsigned pairCount = 1;
  AppendPair(pairs, 0, "Private Email");
  const uint8_t* caller = door.host.Caller();
  for (unsigned n = 0; n < kConferenceCount; ++n) {
    char name[kConferenceEntrySize];
    if (door.host.ConferenceName(n, name)[0] != '\0' && UserMayRead(caller, n)) {
      AppendPair(pairs, QwkNumberOfHostConference(n), name);
      ++pairCount;
    }
  }
  for (int i = 0; i < door.networks.networkCount; ++i) {
    NetworkEntry& network = door.networks.entries[i];
    CopyBounded(door.currentNetworkDir, network.directory, sizeof(door.currentNetworkDir) - 1);
    network.areaCount = 0;
    if (loadNodeConfig(door) != 0) continue;
    std::string areaList = StringPrintf("%sareas.bbs", door.currentNetworkDir);
    if (loadAreaList(door, areaList.c_str()) != 0) continue;
    int16_t count = door.areas.count;
    network.areaCount = count < 0 ? 0 : (count > kMaxAreas ? kMaxAreas : count);
    for (int j = 0; j < network.areaCount; ++j) {
      int32_t number = QwkNumberOfNetworkArea(door.networks, door.localConferenceCount, i, j);
      if (number < 0) break;
      AppendPair(pairs, static_cast<unsigned>(number), door.areas.entries[j].tag);
      ++pairCount;
    }
  }

  const ControlTemplate& t = door.control;
  std::fprintf(f, "%s\n%s\n%s\n%s,%s\n%s,%s\n", t.bbsName, t.bbsPlace, t.bbsPhone, t.sysopName,
               t.sysopSecondName, t.bbsNumber, t.bbsId);
  struct tm now = door.dos().LocalNow();
  std::fprintf(f, "%02d-%02d-%04d,%02d:%02d:%02d\n", now.tm_mon + 1, now.tm_mday,
               now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
  char name[kUserNameWidth + 1];
  GetTextField(caller + kUserName, kUserNameWidth, name, sizeof(name));
  AsciiUpperInPlace(name);
  std::fprintf(f, "%s\n\n0\n%u\n%u\n", name, static_cast<unsigned>(door.packet.messageCount),
               pairCount - 1);
  std::fwrite(pairs.data(), 1, pairs.size(), f);
  std::fputs("HELLO.TXT\nWELCOME.TXT\nGOODBYE.TXT\n", f);
  std::fclose(f);
}

}  // namespace qwk
