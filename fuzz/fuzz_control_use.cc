// The control.dat template on a board: the identity read at start-up, the
// old packet named by its BBS ID removed, and control.dat written anew.
#include <cstring>

#include "door/startup.h"
#include "fuzz_board.h"
#include "download/control_files.h"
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
    FUZZ_CHECK(Terminated(t));
    DeleteOldPacket(door);
    // Only the packet of the board's own ID may go, never another file.
    if (!EqualNoCase(t.bbsId, "keep")) FUZZ_CHECK(GetFile("keep.qwk") == "not the packet");
    EndIfEnded(WriteControlFiles(door));
  } catch (const DoorEnded&) {
  }
  return 0;
}
