// The scan for an area's highest message, which also removes empty
// ("null") messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/dos.h"

namespace qwk {

// A null message the scan removed: its name in the directory, its DOS path
// and the bytes it held.
struct RemovedNullMessage {
  std::string name;
  std::string path;
  uint64_t size = 0;
};

// The highest message number among the directory's *.MSG files, deleting
// null messages on the way (each one removed is added to *removed, in the
// order met, for the caller to tell: TellNullMessagesRemoved); 0 when there
// is none. A null message (a 1.MSG shorter than a header, any other one
// without a text) is removed only when unlocked and unchanged for
// kNullMessageIdleSeconds; a newer or locked one is left for its writer and
// still counts for the highest number.
uint16_t FindHighestMessage(Dos& dos, const char* directory, std::vector<RemovedNullMessage>* removed);

// Tells the caller of each null message removed and logs it, in order.
void TellNullMessagesRemoved(Host& host, const std::vector<RemovedNullMessage>& removed);

constexpr int64_t kNullMessageIdleSeconds = 60;

// The highest number any *.MSG name of the directory carries, whatever it
// names and holds (nothing is removed, read or looked at: one listing); 0
// when there is none.
uint16_t HighestMessageNumber(Dos& dos, const char* directory);

// The number at the start of a message file's name ("43.msg" gives 43);
// names without one (mirlow.MSG) give 0, and a number beyond 16 bits,
// which names no message the door can hold, gives 0x10000.
uint32_t MessageNumberOfName(const char* name);

}  // namespace qwk
