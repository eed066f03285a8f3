// Copies of a reply already stored on the host (see stored_before.h).
#include "reply/stored_before.h"

#include <cstring>
#include <vector>

#include "context/door.h"
#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "host/records/record_walk.h"
#include "host/request.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

uint32_t CountEmailCopies(Door& door, const uint8_t* record) {
  char addressee[kEmailNameWidth + 1];
  GetTextField(record + kEmailTo, kEmailNameWidth, addressee, sizeof(addressee));
  std::vector<uint8_t> stored(kEmailSize);
  uint8_t key[kKeyBlockSize] = {};
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, addressee);
  uint32_t copies = 0;
  // The addressee's records come one after the other from the first on.
  WalkRecords(HostRecordRequest(door.host), OpReadKey, kEmail, stored.data(), kEmailSize, key, [&] {
    char to[kEmailNameWidth + 1];
    GetTextField(&stored[kEmailTo], kEmailNameWidth, to, sizeof(to));
    if (!EqualNoCase(to, addressee)) return false;
    // Two ranges are compared, up to the status and from the text on, so a status changed by
    // reading does not hide a copy.
    if (std::memcmp(stored.data(), record, kEmailStatus) == 0 &&
        std::memcmp(&stored[kEmailText], record + kEmailText, kEmailSize - kEmailText) == 0) {
      ++copies;
    }
    return true;
  });
  return copies;
}

uint32_t CountEntryCopies(Door& door, const uint8_t* record, const char* author, uint16_t day, uint16_t time,
                          const std::string& text, bool survivingOnly) {
  uint32_t responses = DecodeFixed16(record + kConvResponses);
  if (responses > kMaxResponses) responses = kMaxResponses;  // a damaged count
  std::vector<char> stored(kMessageTextCapacity);
  uint32_t copies = 0;
  // Entry 0 is no response, so a count of 3 means entries 0 to 3.
  for (uint32_t i = 0; i <= responses; ++i) {
    // In a full conversation entry 1 goes when the next response is stored. If it held the one
    // copy, counting it would give 1 before and 1 after the store; left out, the count before is 0
    // and the rise shows.
    if (survivingOnly && i == 1 && responses == kMaxResponses) continue;
    const uint8_t* entry = record + kConvEntries + i * kEntrySize;
    char name[kEntryAuthorWidth + 1];
    GetTextField(entry, kEntryAuthorWidth, name, sizeof(name));
    // Author and stamp are checked first, so a text is read from the host only for entries that
    // match both.
    if (std::strcmp(name, author) != 0 || DecodeFixed16(entry + kEntryDate) != day ||
        DecodeFixed16(entry + kEntryTime) != time) {
      continue;
    }
    uint8_t key[kKeyBlockSize] = {};
    EncodeFixed32(key, DecodeFixed32(entry + kEntryText));
    // The request gets the length by pointer, so each read starts again from the full capacity.
    uint16_t length = static_cast<uint16_t>(stored.size());
    if (!ServiceRequest(door.host, OpReadText, kMessageBase, stored.data(), &length, key, 0).ok()) continue;
    // Equal lengths are required first, which keeps the compare within the buffer.
    if (strnlen(stored.data(), stored.size()) == text.size() && std::memcmp(stored.data(), text.data(), text.size()) == 0) {
      ++copies;
    }
  }
  return copies;
}

}  // namespace qwk
