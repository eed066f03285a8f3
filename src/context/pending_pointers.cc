// The pointer file's codec (its layout is the table in pending_pointers.h)
// and the download's collected email.
#include "context/pending_pointers.h"

#include "host/records/email_record.h"
#include "support/checksum.h"
#include "support/le.h"

namespace qwk {

namespace {

// The record's image with its status word left out: a letter is the same
// letter whether new or read.
uint32_t EmailChecksum(const uint8_t* record) {
  uint32_t hash = Checksum(record, kEmailStatus);
  return Checksum(record + kEmailStatus + 2, kEmailSize - kEmailStatus - 2, hash);
}

}  // namespace

void CollectedEmail::Remember(const uint8_t* record) {
  checksums_.push_back(EmailChecksum(record));
}

bool CollectedEmail::TakeIfCollected(const uint8_t* record) {
  if (next_ >= checksums_.size() || EmailChecksum(record) != checksums_[next_]) return false;
  ++next_;
  return true;
}

void EncodeHighPointers(const HighPointers& p, uint8_t* out) {
  EncodeFixed32(out + 0, static_cast<uint32_t>(p.packetTime));
  EncodeFixed16(out + 4, p.messageBaseDay);
  EncodeFixed16(out + 6, p.messageBaseTime);
  EncodeFixed16(out + 8, p.filesDay);
  for (int i = 0; i < kMaxNetworks; ++i) EncodeFixed16(out + 10 + 2 * i, p.networkFlags[i]);
  EncodeFixed16(out + 50, p.emailFlag);
  EncodeFixed16(out + 52, p.publicFlag);
  EncodeFixed16(out + 54, p.bulletinFlag);
  EncodeFixed16(out + 56, p.filesFlag);
}

void DecodeHighPointers(const uint8_t* in, HighPointers* p) {
  p->packetTime = DecodeSigned32(in + 0);
  p->messageBaseDay = DecodeFixed16(in + 4);
  p->messageBaseTime = DecodeFixed16(in + 6);
  p->filesDay = DecodeFixed16(in + 8);
  for (int i = 0; i < kMaxNetworks; ++i) p->networkFlags[i] = DecodeFixed16(in + 10 + 2 * i);
  p->emailFlag = DecodeFixed16(in + 50);
  p->publicFlag = DecodeFixed16(in + 52);
  p->bulletinFlag = DecodeFixed16(in + 54);
  p->filesFlag = DecodeFixed16(in + 56);
}

}  // namespace qwk
