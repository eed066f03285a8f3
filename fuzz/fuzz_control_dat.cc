// The control.dat template: the board's identity read at start-up, the old
// packet named by its BBS ID removed, and control.dat written anew from it.
#include <cstring>

#include "door/startup.h"
#include "fuzz_board.h"
#include "packet/control_dat.h"
#include "support/text.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("control.dat", data, size);
  PutFile("keep.qwk", "not the packet");
  FuzzBoard board;
  Door& door = *board.door;
  try {
    board.Attach();
    CountConferences(door);
    EndIfEnded(ReadControlTemplate(door));
    const ControlTemplate& t = door.control;
    FUZZ_CHECK(Terminated(t.bbsName, sizeof(t.bbsName)));
    FUZZ_CHECK(Terminated(t.bbsPlace, sizeof(t.bbsPlace)));
    FUZZ_CHECK(Terminated(t.bbsPhone, sizeof(t.bbsPhone)));
    FUZZ_CHECK(Terminated(t.sysopName, sizeof(t.sysopName)));
    FUZZ_CHECK(Terminated(t.sysopSecondName, sizeof(t.sysopSecondName)));
    FUZZ_CHECK(Terminated(t.bbsNumber, sizeof(t.bbsNumber)));
    FUZZ_CHECK(Terminated(t.bbsId, sizeof(t.bbsId)));
    DeleteOldPacket(door);
    // Only the packet of the board's own ID may go, never another file.
    if (!EqualNoCase(t.bbsId, "keep")) FUZZ_CHECK(GetFile("keep.qwk") == "not the packet");
    EndIfEnded(WriteControlDat(door.dos(), door.host, door.control, door.networks, door.localConferenceCount, door.collectedTags,
                  door.packet.messageCount));
  } catch (const DoorEnded&) {
  }
  return 0;
}
