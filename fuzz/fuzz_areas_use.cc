// AREAS.BBS through the door's load on a board, and what the door
// does with it next: the caller's subscription slots checked against it and
// each area's access list consulted.
#include <cstring>

#include "areas/area_list.h"
#include "areas/subscriptions.h"
#include "fuzz_board.h"
#include "support/text.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("net/fido/AREAS.BBS", data, size);
  PutFile("net/fido/tech/mirlow.acc", "Jane Roe\r\nJohn Doe\r\n");
  FuzzBoard board;
  Door& door = *board.door;
  LoadedNetwork& net = *board.network;
  try {
    board.Attach();
    std::strcpy(net.directory, "net\\fido\\");
    FUZZ_CHECK(loadAreaList(door.dos(), door.host, "net\\fido\\areas.bbs", &net.areas).ok());
    const AreaTable& t = net.areas;
    FUZZ_CHECK(t.count >= 0 && t.count <= kMaxAreas);
    FUZZ_CHECK(Terminated(t.originText, sizeof(t.originText)));
    for (int i = 0; i < t.count; ++i) {
      const AreaEntry& e = t.entries[i];
      FUZZ_CHECK(Terminated(e.directory, sizeof(e.directory)));
      FUZZ_CHECK(Terminated(e.tag, sizeof(e.tag)));
      FUZZ_CHECK(e.directory[0] != '\0' && e.tag[0] != '\0');
      FUZZ_CHECK(e.useSecondName == 0 || e.useSecondName == 1);
      int16_t allowed = AreaAccessAllowed(door.dos(), door.host, net.areas, i);
      FUZZ_CHECK(allowed == 0 || allowed == 1);
    }
    // A record that takes every area listed and one that is gone.
    LoadUserAreas(door.host, net.directory, &net.userAreas).IgnoreError();  // none: an empty record
    for (int i = 0; i < t.count; ++i) net.userAreas.SetSubscribed(SlotForArea(net.userAreas, t.entries[i].tag), true);
    SlotForArea(net.userAreas, "GONE.AREA");
    std::vector<DroppedArea> dropped;
    FUZZ_CHECK(DropRemovedAreas(door.host, net, &dropped).ok());
    for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
      char name[kAreaNameWidth];
      net.userAreas.AreaName(slot, name);
      if (name[0] == '\0') continue;
      bool listed = false;
      for (int i = 0; i < t.count && !listed; ++i) listed = EqualNoCase(t.entries[i].tag, name);
      FUZZ_CHECK(listed);
    }
  } catch (const DoorEnded&) {
  }
  return 0;
}
