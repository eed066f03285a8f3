// A base of host-conference conversations for the reply benchmarks: N
// conversations of host conference 0, "Topic 1" to "Topic N", one entry
// each, stored straight through the record service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records/conversation_record.h"
#include "platform/records.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::bench {

inline std::string Topic(int i) { return "Topic " + std::to_string(i); }

// False when the store refused one.
inline bool SeedConversations(RecordService& records, int n) {
  std::vector<uint8_t> r(kConversationSize);
  for (int i = 1; i <= n; ++i) {
    std::fill(r.begin(), r.end(), 0);
    EncodeFixed16(&r[kConvNumber], static_cast<uint16_t>(i));
    PutTextField(&r[kConvSubject], kConvSubjectWidth, Topic(i).c_str());
    PutTextField(&r[kConvEntries], kEntryAuthorWidth, "Someone");
    uint8_t key[kKeyBlockSize] = {};
    uint16_t length = kConversationSize;
    HostRequest req{OpInsert, kMessageBase, r.data(), &length, key, 0, 0};
    records.Carry(&req);
    if (req.result != 1) return false;
  }
  return true;
}

}  // namespace qwk::bench
