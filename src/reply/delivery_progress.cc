#include "reply/delivery_progress.h"


#include "packet/qwk_header.h"
#include "support/checksum.h"
#include "support/le.h"

namespace qwk {

namespace {

// Size and FNV-1a checksum of the whole file; the stream is put back at its
// start.
void Fingerprint(FILE* f, uint32_t* size, uint32_t* checksum) {
  std::rewind(f);
  uint32_t hash = kChecksumStart;
  uint64_t n = 0;
  unsigned char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    hash = Checksum(buffer, got, hash);
    n += got;
  }
  std::clearerr(f);
  std::rewind(f);
  *size = static_cast<uint32_t>(n);
  *checksum = hash;
}

void EncodeIntent(const DeliveryIntent& intent, uint8_t* memo) {
  memo[16] = static_cast<uint8_t>(intent.kind);
  EncodeFixed16(memo + 18, intent.day);
  EncodeFixed16(memo + 20, intent.time);
  EncodeFixed32(memo + 24, intent.copiesBefore);
  EncodeFixed32(memo + 28, intent.firstNumber);
  EncodeFixed64(memo + 32, intent.fileId);
  EncodeFixed32(memo + 40, intent.identity);
}

void DecodeIntent(const uint8_t* memo, DeliveryIntent* intent) {
  if (memo[16] > static_cast<uint8_t>(DeliveryIntent::Kind::AreaPost)) return;  // not ours: none
  intent->kind = static_cast<DeliveryIntent::Kind>(memo[16]);
  intent->day = DecodeFixed16(memo + 18);
  intent->time = DecodeFixed16(memo + 20);
  intent->copiesBefore = DecodeFixed32(memo + 24);
  intent->firstNumber = DecodeFixed32(memo + 28);
  intent->fileId = DecodeFixed64(memo + 32);
  intent->identity = DecodeFixed32(memo + 40);
}

}  // namespace

DeliveryProgress::DeliveryProgress(Dos& dos, FILE* replyFile) : dos_(dos) {
  Fingerprint(replyFile, &size_, &checksum_);
  if (FILE* f = dos_.Open(kProgressPath, "rb")) {
    uint8_t memo[kProgressSize] = {};
    size_t got = std::fread(memo, 1, sizeof(memo), f);
    std::fclose(f);
    bool whole = got == kProgressSize || got == kProgressSizeWithoutIntent;
    uint32_t offset = DecodeFixed32(memo + 8);
    // Only a header position of this very file is taken: past block 1, on
    // a block boundary, inside the file.
    if (whole && DecodeFixed32(memo) == size_ && DecodeFixed32(memo + 4) == checksum_ &&
        offset >= kQwkBlockSize && offset % kQwkBlockSize == 0 && offset <= size_) {
      resumeOffset_ = offset;
      repliesBefore_ = DecodeFixed32(memo + 12);
      if (got == kProgressSize) DecodeIntent(memo, &intent_);
    }
  }
}

DeliveryProgress::~DeliveryProgress() {
  if (file_) std::fclose(file_);
}

bool DeliveryProgress::Record(uint32_t offset, uint32_t replies) {
  return RecordIntent(offset, replies, DeliveryIntent());
}

bool DeliveryProgress::RecordIntent(uint32_t offset, uint32_t replies, const DeliveryIntent& intent) {
  if (!file_) file_ = dos_.Open(kProgressPath, "wb");
  if (!file_) return false;
  // One write of the whole record at its start: a kill leaves the old
  // record or the new one.
  uint8_t memo[kProgressSize] = {};
  EncodeFixed32(memo, size_);
  EncodeFixed32(memo + 4, checksum_);
  EncodeFixed32(memo + 8, offset);
  EncodeFixed32(memo + 12, replies);
  EncodeIntent(intent, memo);
  std::rewind(file_);
  return std::fwrite(memo, 1, sizeof(memo), file_) == sizeof(memo) && std::fflush(file_) == 0;
}

void DeliveryProgress::Clear() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  dos_.Remove(kProgressPath);
}

}  // namespace qwk
