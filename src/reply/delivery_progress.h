// How far the delivery of a reply file got, so that a reply file processed
// again (it stays in mail\ after a hang-up, or after a reply the host could
// not store) delivers nothing twice and goes on at the first reply not yet
// dealt with.
//
// The progress file mail\replies.pos belongs to one reply file, recognised
// by its size and a checksum of its bytes; a different reply file starts
// from its beginning.
//
// Progress file (16 bytes, little-endian):
//   OFFSET SIZE DESCRIPTION
//      0     4  size of the reply file in bytes
//      4     4  FNV-1a checksum (32 bits) of the reply file's bytes
//      8     4  offset of the header block of the next reply to deal with
//     12     4  number of replies dealt with before that offset
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/dos.h"

namespace qwk {

constexpr char kProgressPath[] = "mail\\replies.pos";
constexpr uint32_t kProgressSize = 4 + 4 + 4 + 4;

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

  // Remembers that every reply before `offset` (`replies` of them) has been
  // dealt with. False when the progress could not be stored.
  bool Record(uint32_t offset, uint32_t replies);
  // The reply file is done with: the progress file goes.
  void Clear();

 private:
  Dos& dos_;
  FILE* file_ = nullptr;
  uint32_t size_ = 0, checksum_ = 0;
  uint32_t resumeOffset_ = 0, repliesBefore_ = 0;
};

}  // namespace qwk
