// The replies a caller has delivered (see delivered_replies.h).
#include "reply/delivered_replies.h"

#include <cstdio>

#include "platform/whole_file.h"
#include "support/le.h"

namespace qwk {

namespace {

constexpr size_t kEntrySize = 8 + 8;

}  // namespace

DeliveredReplies::DeliveredReplies(Dos& dos, std::string dosPath, int64_t now, int days)
    : dos_(dos), path_(std::move(dosPath)), keep_(days > 0) {
  std::string bytes;
  if (!ReadWholeFile(dos_, path_.c_str(), &bytes)) bytes.clear();
  const int64_t since = now - static_cast<int64_t>(days) * 86400;
  bool dropped = bytes.size() % kEntrySize != 0;  // a damaged end goes
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    Entry e{DecodeFixed64(p), static_cast<int64_t>(DecodeFixed64(p + 8))};
    if (!keep_ || e.when < since) {
      dropped = true;
      continue;
    }
    entries_.push_back(e);
  }
  StartPacket();
  if (!dropped) return;
  if (entries_.empty()) {
    dos_.Remove(path_.c_str());
    return;
  }
  std::string kept;
  for (const Entry& e : entries_) {
    uint8_t b[kEntrySize];
    EncodeFixed64(b, e.digest);
    EncodeFixed64(b + 8, static_cast<uint64_t>(e.when));
    kept.append(reinterpret_cast<char*>(b), sizeof(b));
  }
  WriteWholeFile(dos_, path_.c_str(), kept);
}

void DeliveredReplies::StartPacket() {
  for (; earlier_ < entries_.size(); ++earlier_) earlierIndex_.emplace(entries_[earlier_].digest, entries_[earlier_].when);
}

bool DeliveredReplies::Delivered(uint64_t digest, int64_t* when) const {
  auto it = earlierIndex_.find(digest);
  if (it == earlierIndex_.end()) return false;
  *when = it->second;
  return true;
}

void DeliveredReplies::Remember(uint64_t digest, int64_t when) {
  if (!keep_) return;
  entries_.push_back(Entry{digest, when});
  uint8_t b[kEntrySize];
  EncodeFixed64(b, digest);
  EncodeFixed64(b + 8, static_cast<uint64_t>(when));
  FILE* f = dos_.Open(path_.c_str(), "ab");
  if (!f) return;
  std::fwrite(b, 1, sizeof(b), f);
  std::fclose(f);
}

}  // namespace qwk
