// A stored message of an echo area, whatever its header and text hold, copied
// into the packet as a QWK message: the area collected as a download does it
// (marks settled, header decoded, date parsed or replaced, text copied into
// QWK lines). The message written must be whole: a header block whose block
// count covers exactly what follows, text without CR, LF or soft returns.
#include <cstdlib>
#include <cstring>
#include <string>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "areas/subscriptions.h"
#include "download/network_collection.h"
#include "fuzz_board.h"
#include "packet/qwk_header.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  LayOutBoard();
  PutFile("net/fido/chat/2.msg", data, size);
  FuzzBoard board;
  Door& door = *board.door;
  LoadedNetwork& net = *board.network;
  std::string packet;
  try {
    board.Attach();
    std::strcpy(net.directory, "net\\fido\\");
    FUZZ_CHECK(loadAreaList(door.dos(), door.host, "net\\fido\\areas.bbs", &net.areas).ok());
    WriteHighWaterMark(door.dos(), door.host, 2, net.areas.entries[0], kDoorMark).IgnoreError();
    LoadUserAreas(door.host, net.directory, &net.userAreas).IgnoreError();  // none: an empty record
    int slot = SlotForArea(net.userAreas, "CHAT");
    net.userAreas.SetSubscribed(slot, true);
    FILE* messages = nullptr;
    FUZZ_CHECK(door.dos().Open(DosName("messages.dat"), "w+b", &messages).ok());
    FUZZ_CHECK(messages != nullptr);
    EndIfEnded(CollectArea(door, net, 0, slot, messages, 0));
    std::fclose(messages);
    FUZZ_CHECK(net.userAreas.LastRead(slot) == 2);
  } catch (const DoorEnded&) {
  }
  packet = GetFile("messages.dat");
  FUZZ_CHECK(packet.size() % kQwkBlockSize == 0);
  if (packet.empty()) return 0;  // shorter than a header: no message
  FUZZ_CHECK(size >= 190);
  QwkHeader header;
  QwkUnpackHeader(reinterpret_cast<const uint8_t*>(packet.data()), header);
  FUZZ_CHECK(std::strtol(header.blocks, nullptr, 10) * static_cast<long>(kQwkBlockSize) ==
             static_cast<long>(packet.size()));
  for (size_t i = kQwkBlockSize; i < packet.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(packet[i]);
    FUZZ_CHECK(c != '\r' && c != '\n' && c != 0x8D && c != 0x01);
  }
  return 0;
}
