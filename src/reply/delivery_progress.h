// How far the delivery of a reply file got, so that a reply file processed
// again (it stays in mail\ after a hang-up, or after a reply the host could
// not store) delivers nothing twice and goes on at the first reply not yet
// dealt with.
//
// The progress file mail\replies.pos belongs to one reply file, recognised
// by its size and a checksum of its bytes; a different reply file starts
// from its beginning.
//
// Progress file (44 bytes, little-endian; a 16-byte one, written before
// the intent was kept, is read as one without an intent):
//   OFFSET SIZE DESCRIPTION
//      0     4  size of the reply file in bytes
//      4     4  FNV-1a checksum (32 bits) of the reply file's bytes
//      8     4  offset of the header block of the next reply to deal with
//     12     4  number of replies dealt with before that offset
//     16     1  intent for that reply (DeliveryIntent::Kind; 0: none)
//     17     1  0
//     18     2  HostRecord: day number of the record
//     20     2  HostRecord: time of the record
//     22     2  0
//     24     4  HostRecord: copies before it
//     28     4  AreaPost: lowest number
//     32     8  AreaPost: file id
//     40     4  AreaPost: identity
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/dos.h"
#include "reply/delivery_intent.h"

namespace qwk {

constexpr char kProgressPath[] = "mail\\replies.pos";
constexpr uint32_t kProgressSize = 44;
constexpr uint32_t kProgressSizeWithoutIntent = 16;

class DeliveryProgress {
 public:
  DeliveryProgress(Dos& dos, FILE* replyFile);
  ~DeliveryProgress();
  DeliveryProgress(const DeliveryProgress&) = delete;
  DeliveryProgress& operator=(const DeliveryProgress&) = delete;

  // Where an earlier run of this reply file stopped: the offset of the next
  // reply's header (0: start from the beginning) and how many replies came
  // before it.
  uint32_t resumeOffset() const { return resumeOffset_; }
  uint32_t repliesBefore() const { return repliesBefore_; }
  // What the earlier run was storing for the reply at resumeOffset() when
  // it was cut off (kind None when it was not storing).
  const DeliveryIntent& intent() const { return intent_; }

  // Remembers that every reply before `offset` (`replies` of them) has been
  // dealt with. False when the progress could not be stored.
  bool Record(uint32_t offset, uint32_t replies);
  // Remembers the same, and that the reply at `offset` is about to be
  // stored as `intent` says.
  bool RecordIntent(uint32_t offset, uint32_t replies, const DeliveryIntent& intent);
  // The reply file is done with: the progress file goes.
  void Clear();

 private:
  Dos& dos_;
  FILE* file_ = nullptr;
  uint32_t size_ = 0, checksum_ = 0;
  uint32_t resumeOffset_ = 0, repliesBefore_ = 0;
  DeliveryIntent intent_;
};

}  // namespace qwk
