// An area's stored messages and mark files as the tosser or a damaged disk
// may leave them: the input is the processor's mark (1.MSG) and, cut at its
// first 190 bytes or at its end, a stored message beside it. The marks are
// read, the highest message found (null messages removed on the way) and
// the door's mark written, which must come out whole.
#include <cstring>
#include <string>
#include <vector>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/stored_message.h"
#include "fuzz_board.h"
#include "support/le.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("net/fido/chat/1.msg", data, size);
  PutFile("net/fido/chat/7.MSG", data, size < 300 ? size : 300);
  PutFile("net/fido/chat/3.msg", "");  // a null message
  FuzzBoard board;
  Door& door = *board.door;
  try {
    board.Attach();
    AreaEntry area;
    std::strcpy(area.directory, "NET\\FIDO\\CHAT");
    std::strcpy(area.tag, "CHAT");
    if (size >= kStoredHeaderSize) {
      StoredMessage m;
      DecodeStoredHeader(data, &m);
      FUZZ_CHECK(Terminated(m.from, sizeof(m.from)) && Terminated(m.to, sizeof(m.to)));
      FUZZ_CHECK(Terminated(m.subject, sizeof(m.subject)) && Terminated(m.date, sizeof(m.date)));
    }
    uint16_t mark = 0xFFFF;
    Status read = ReadHighWaterMark(door.dos(), door.host, area, kProcessorMark, &mark);
    FUZZ_CHECK(read.ok() || ((read.IsNotFound() || read.IsCorruption()) && mark == 0));
    if (read.ok()) FUZZ_CHECK(mark == DecodeFixed16(data + kStoredReplyTo));
    std::vector<RemovedNullMessage> removed;
    uint16_t highest = FindHighestMessage(door.dos(), "NET\\FIDO\\CHAT", &removed);
    TellNullMessagesRemoved(door.host, removed);
    // 7.MSG unless it was empty enough to be a null message, then 1.MSG or none.
    FUZZ_CHECK(highest == 7 || highest == 1 || highest == 0);
    WriteHighWaterMark(door.dos(), door.host, 7, area, kDoorMark).IgnoreError();
    WriteHighWaterMark(door.dos(), door.host, 8, area, kProcessorMark).IgnoreError();
    std::string written = GetFile("net/fido/chat/1.msg");
    FUZZ_CHECK(written.size() == kStoredHeaderSize || written.size() == kStoredHeaderSize + 80);
    FUZZ_CHECK(DecodeFixed16(reinterpret_cast<const uint8_t*>(written.data()) + kStoredReplyTo) == 8);
    FUZZ_CHECK(ReadHighWaterMark(door.dos(), door.host, area, kDoorMark, &mark).ok() && mark == 7);
  } catch (const DoorEnded&) {
  }
  return 0;
}
