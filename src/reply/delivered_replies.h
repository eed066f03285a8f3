// What one caller's uploads have delivered, remembered for a time the sysop
// sets (30 days unless the board's setting "remember-days" says otherwise;
// 0 remembers nothing), so that a reply packet sent again (the reader
// resent it, the caller was not sure the first one went through) stores
// none of its replies a second time, even when its bytes differ from the
// first (a reader that packs it anew). Apart from this, a reply file whose
// delivery was cut off goes on where it stopped (delivery_progress.h).
//
// The caller's folder holds the file (caller_replies.h):
//   kept\XXXXXXXX\digests     16 bytes a delivered reply, oldest first:
//     OFFSET SIZE DESCRIPTION
//        0     8  ReplyDigest of the reply (reply_file.h), little-endian
//        8     8  when it was delivered, seconds since 1970, little-endian
// Each delivery is added to its end as soon as the reply is stored; what
// has passed the time is dropped when the file is next read.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace qwk {

constexpr int kDefaultRememberDays = 30;
constexpr int kMaxRememberDays = 3650;
constexpr char kRememberDaysSetting[] = "remember-days";

class DeliveredReplies {
 public:
  // Reads the caller's remembered deliveries from the file `dosPath`,
  // keeping those of the last `days` days before `now`.
  DeliveredReplies(Dos& dos, std::string dosPath, int64_t now, int days);

  // From now on, the replies remembered so far are those of earlier
  // packets: two equal replies of one packet are both delivered.
  void StartPacket();

  // Whether a reply of an earlier packet with this digest was delivered,
  // and when (*when).
  bool Delivered(uint64_t digest, int64_t* when) const;

  // Remembers a reply just delivered.
  void Remember(uint64_t digest, int64_t when);

 private:
  struct Entry {
    uint64_t digest;
    int64_t when;
  };
  Dos& dos_;
  std::string path_;
  bool keep_;
  std::vector<Entry> entries_;
  size_t earlier_ = 0;                              // entries_[0, earlier_): earlier packets'
  std::unordered_map<uint64_t, int64_t> earlierIndex_;  // their digests, the first delivery of each
};

}  // namespace qwk
