// What one caller's uploads have delivered, remembered for a time the sysop
// sets (30 days unless the board's setting "remember-days" says otherwise;
// 0 remembers nothing), so that a reply packet sent again (the reader
// resent it, the caller was not sure the first one went through) stores
// none of its replies a second time, even when its bytes differ from the
// first (a reader that packs it anew). Apart from this, a reply file whose
// delivery was cut off goes on where it stopped (delivery_progress.h).
//
// The caller's folder holds the file (caller_replies.h):
//   kept\XXXXXXXX\digests     24 bytes a delivered reply, oldest first:
//     OFFSET SIZE DESCRIPTION
//        0     8  ReplyDigest of the reply (reply_file.h), little-endian
//        8     8  when it was delivered, seconds since 1970, little-endian
//       16     4  size of the reply file it came in
//       20     4  FNV-1a checksum of that reply file
// Each delivery is added to its end as soon as the reply is stored (those
// of a batch of host replies once the batch is committed), through one
// stream opened for appending and kept for the upload (no lock: every write
// is one whole append, and another line's appends land after it); what
// has passed the time is dropped when the file is next read. A reply file
// is never compared with its own deliveries: two equal replies of one
// packet are both delivered, also when the delivery of the packet goes on
// after a cut-off (delivery_progress.h tells then what was stored).
#pragma once

#include <cstdint>
#include <cstdio>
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
  DeliveredReplies(const DeliveredReplies&) = delete;
  DeliveredReplies& operator=(const DeliveredReplies&) = delete;
  ~DeliveredReplies();

  // A reply file, by its size and checksum.
  static uint64_t PacketId(uint32_t size, uint32_t checksum) { return (uint64_t{size} << 32) | checksum; }

  // Whether a reply with this digest came in another reply file than
  // `packet` and was delivered, and when (*when).
  bool Delivered(uint64_t digest, uint64_t packet, int64_t* when) const;

  // Remembers a reply of the reply file `packet` just delivered; it is
  // written with the next Write.
  void Remember(uint64_t digest, uint64_t packet, int64_t when);
  // Adds what was remembered since the last Write to the file, in one write.
  void Write();
  // Forgets what was remembered since the last Write (a batch that was not
  // stored after all).
  void ForgetUnwritten() { unwritten_.clear(); }

 private:
  struct Entry {
    uint64_t digest;
    int64_t when;
    uint64_t packet;
  };
  static std::string Encode(const Entry& e);
  bool Append(const std::string& bytes);
  void CloseFile();

  Dos& dos_;
  std::string path_;
  bool keep_;
  std::unordered_multimap<uint64_t, Entry> entries_;  // by digest
  std::vector<Entry> unwritten_;
  FILE* file_ = nullptr;  // the file, open for appending, unbuffered
};

}  // namespace qwk
