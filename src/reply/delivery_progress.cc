#include "reply/delivery_progress.h"

#include "packet/qwk_header.h"
#include "support/le.h"

namespace qwk {

namespace {

// Size and FNV-1a checksum of the whole file; the stream is put back at its
// start.
void Fingerprint(FILE* f, uint32_t* size, uint32_t* checksum) {
  std::rewind(f);
  uint32_t hash = 2166136261u;
  uint64_t n = 0;
  unsigned char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    for (size_t i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 16777619u;
    n += got;
  }
  std::clearerr(f);
  std::rewind(f);
  *size = static_cast<uint32_t>(n);
  *checksum = hash;
}

}  // namespace

DeliveryProgress::DeliveryProgress(Dos& dos, FILE* replyFile) : dos_(dos) {
  Fingerprint(replyFile, &size_, &checksum_);
  if (FILE* f = dos_.Open(kProgressPath, "rb")) {
    uint8_t memo[kProgressSize];
    bool whole = std::fread(memo, 1, sizeof(memo), f) == sizeof(memo);
    std::fclose(f);
    uint32_t offset = DecodeFixed32(memo + 8);
    // Only a header position of this very file is taken: past block 1, on
    // a block boundary, inside the file.
    if (whole && DecodeFixed32(memo) == size_ && DecodeFixed32(memo + 4) == checksum_ &&
        offset >= kQwkBlockSize && offset % kQwkBlockSize == 0 && offset <= size_) {
      resumeOffset_ = offset;
      repliesBefore_ = DecodeFixed32(memo + 12);
    }
  }
}

DeliveryProgress::~DeliveryProgress() {
  if (file_) std::fclose(file_);
}

bool DeliveryProgress::Record(uint32_t offset, uint32_t replies) {
  if (!file_) file_ = dos_.Open(kProgressPath, "wb");
  if (!file_) return false;
  uint8_t memo[kProgressSize];
  EncodeFixed32(memo, size_);
  EncodeFixed32(memo + 4, checksum_);
  EncodeFixed32(memo + 8, offset);
  EncodeFixed32(memo + 12, replies);
  std::rewind(file_);
  return std::fwrite(memo, 1, sizeof(memo), file_) == sizeof(memo) && std::fflush(file_) == 0;
}

void DeliveryProgress::Clear() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  dos_.Remove(kProgressPath);
}

}  // namespace qwk
