// The subscription record file: the caller's UserAreaRecord as the network's
// record pair holds it, of any length and content, loaded, checked against
// the area list (slots of removed areas freed), used to find and add slots,
// saved and read back.
#include <cstring>
#include <vector>

#include "areas/area_list.h"
#include "areas/subscriptions.h"
#include "fuzz_board.h"
#include "platform/service_blocks.h"
#include "support/le.h"
#include "support/text.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace {

int16_t Carry(RecordService& records, uint16_t op, int16_t file, void* record, uint16_t length, void* key) {
  uint16_t word = length;
  HostRequest r{op, file, record, &word, key, 0, 0};
  records.Carry(&r);
  return r.result;
}

// Plants `bytes` as the caller's record, the way another line's door or an
// older program may have left it.
void PlantRecord(RecordService& records, std::vector<uint8_t> bytes) {
  char index[] = "net\\fido\\fidousr.idx";
  char data[] = "net\\fido\\fidousr.dat";
  int16_t handle = Carry(records, OpCreate, -1, index, 0, data);
  FUZZ_CHECK(handle >= 0);
  uint8_t block[kKeyBlockSize] = {};
  EncodeFixed16(block + 4, 32);
  PutTextField(block + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, "John Doe");
  if (bytes.empty()) bytes.push_back(0);
  Carry(records, OpInsert, handle, bytes.data(), static_cast<uint16_t>(bytes.size()), block);
  Carry(records, OpClose, handle, bytes.data(), static_cast<uint16_t>(bytes.size()), block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  LayOutBoard();
  FuzzBoard board;
  Door& door = *board.door;
  LoadedNetwork& net = *board.network;
  PlantRecord(*board.records, std::vector<uint8_t>(data, data + size));
  try {
    board.Attach();
    std::strcpy(net.directory, "net\\fido\\");
    FUZZ_CHECK(loadAreaList(door.dos(), door.host, "net\\fido\\areas.bbs", &net.areas).ok());
    FUZZ_CHECK(LoadUserAreas(door.host, net.directory, &net.userAreas).ok());
    UserAreaRecord& r = net.userAreas;
    std::vector<DroppedArea> dropped;
    FUZZ_CHECK(DropRemovedAreas(door.host, net, &dropped).ok());
    for (const DroppedArea& area : dropped) FUZZ_CHECK(area.slot >= 0 && area.slot < kSubscriptionSlots && r.SlotFree(area.slot));
    for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
      char name[kAreaNameWidth];
      r.AreaName(slot, name);
      FUZZ_CHECK(Terminated(name, sizeof(name)));
      if (name[0] == '\0') continue;
      bool listed = false;
      for (int i = 0; i < net.areas.count && !listed; ++i) listed = EqualNoCase(net.areas.entries[i].tag, name);
      FUZZ_CHECK(listed);
    }
    for (const char* tag : {"CHAT", "tech", "NEW.AREA"}) {
      int freeSlot = -2;
      int found = FindAreaSlot(net.userAreas, tag, &freeSlot);
      FUZZ_CHECK(found >= -1 && found < kSubscriptionSlots);
      FUZZ_CHECK(freeSlot >= -1 && freeSlot < kSubscriptionSlots);
      int slot = SlotForArea(net.userAreas, tag);
      FUZZ_CHECK(slot >= 0 && slot < kSubscriptionSlots);
      FUZZ_CHECK(found < 0 || slot == found);
      char name[kAreaNameWidth];
      r.AreaName(slot, name);
      FUZZ_CHECK(EqualNoCase(name, tag));
    }
    // What is saved is what comes back.
    UserAreaRecord saved = r;
    SaveUserAreas(door.host, net.directory, &net.userAreas);
    saved.SetStamp(r.Stamp());
    std::memset(r.bytes, 0x55, sizeof(r.bytes));
    FUZZ_CHECK(LoadUserAreas(door.host, net.directory, &net.userAreas).ok());
    FUZZ_CHECK(std::memcmp(saved.bytes, r.bytes, sizeof(r.bytes)) == 0);
  } catch (const DoorEnded&) {
  }
  return 0;
}
