#include "reply/delivery_progress.h"

#include <algorithm>

#include "packet/qwk_header.h"
#include "platform/whole_file.h"
#include "support/checksum.h"
#include "support/le.h"

namespace qwk {

namespace {

void EncodeIntent(const DeliveryIntent& intent, uint32_t offset, uint8_t* memo) {
  memo[16] = static_cast<uint8_t>(intent.kind);
  EncodeFixed16(memo + 18, intent.day);
  EncodeFixed16(memo + 20, intent.time);
  EncodeFixed32(memo + 24, intent.copiesBefore);
  EncodeFixed32(memo + 28, intent.firstNumber);
  EncodeFixed64(memo + 32, intent.fileId);
  EncodeFixed32(memo + 40, intent.identity);
  EncodeFixed32(memo + 44, offset);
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

// A header position of a reply file of `size` bytes: past block 1, on a
// block boundary, inside the file.
bool HeaderOffset(uint32_t offset, uint32_t size) {
  return offset >= kQwkBlockSize && offset % kQwkBlockSize == 0 && offset <= size;
}

// Where reading stops at the latest: the end of the file's last block,
// whole or not (a reply may claim more blocks than the file holds).
uint32_t EndOfBlocks(uint32_t size) { return (size + kQwkBlockSize - 1) / kQwkBlockSize * kQwkBlockSize; }

}  // namespace

void StreamFingerprint(FILE* f, uint32_t* size, uint32_t* checksum) {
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

DeliveryProgress::DeliveryProgress(Dos& dos, std::string progressPath, FILE* replyFile)
    : dos_(dos), path_(std::move(progressPath)) {
  StreamFingerprint(replyFile, &size_, &checksum_);
  next_ = kQwkBlockSize;
  FILE* f = dos_.Open(path_.c_str(), "rb");
  if (!f) return;
  uint8_t memo[kProgressHeaderSize] = {};
  size_t got = std::fread(memo, 1, sizeof(memo), f);
  uint32_t next = DecodeFixed32(memo + 8);
  uint32_t kept = DecodeFixed32(memo + 12);
  // Only a record of this very file is taken, with every position in it
  // a header position of the file, in file order.
  bool ours = got == kProgressHeaderSize && DecodeFixed32(memo) == size_ && DecodeFixed32(memo + 4) == checksum_ &&
              HeaderOffset(next, EndOfBlocks(size_)) && kept <= size_ / kQwkBlockSize;
  std::vector<uint32_t> before;
  for (uint32_t i = 0; ours && i < kept; ++i) {
    uint8_t word[4];
    uint32_t offset = 0;
    ours = std::fread(word, 1, 4, f) == 4 && HeaderOffset(offset = DecodeFixed32(word), size_) && offset < next &&
           (before.empty() || offset > before.back());
    before.push_back(offset);
  }
  std::fclose(f);
  if (!ours) return;
  resumed_ = true;
  next_ = next;
  keptBefore_ = std::move(before);
  intentOffset_ = DecodeFixed32(memo + 44);
  DecodeIntent(memo, &intent_);
}

bool DeliveryProgress::ToDo(uint32_t offset) const {
  return offset >= next_ || std::binary_search(keptBefore_.begin(), keptBefore_.end(), offset);
}

DeliveryIntent DeliveryProgress::IntentFor(uint32_t offset) const {
  return offset == intentOffset_ ? intent_ : DeliveryIntent();
}

bool DeliveryProgress::WillStore(uint32_t offset, const DeliveryIntent& intent) { return Write(offset, intent); }

bool DeliveryProgress::Dealt(uint32_t offset, uint32_t end, bool kept) {
  keptBefore_.erase(keptBefore_.begin(), std::upper_bound(keptBefore_.begin(), keptBefore_.end(), offset));
  if (kept) keptNow_.push_back(offset);
  if (offset >= next_) next_ = std::max<uint32_t>(end, offset + kQwkBlockSize);
  intent_ = DeliveryIntent();
  return Write(0, intent_);
}

bool DeliveryProgress::Write(uint32_t intentOffset, const DeliveryIntent& intent) {
  // The whole record replaces the old one in one step: a kill or a full
  // disk leaves the old record or the new one, never a torn one or none
  // (either would have the next run deliver again what was stored). Still
  // to do, in file order: what this run kept back, then what the earlier
  // run kept back and this one has not reached.
  std::vector<uint32_t> pending = keptNow_;
  pending.insert(pending.end(), keptBefore_.begin(), keptBefore_.end());
  std::vector<uint8_t> memo(kProgressHeaderSize + 4 * pending.size(), 0);
  EncodeFixed32(&memo[0], size_);
  EncodeFixed32(&memo[4], checksum_);
  EncodeFixed32(&memo[8], std::min(next_, EndOfBlocks(size_)));
  EncodeFixed32(&memo[12], static_cast<uint32_t>(pending.size()));
  EncodeIntent(intent, intentOffset, memo.data());
  for (size_t i = 0; i < pending.size(); ++i) EncodeFixed32(&memo[kProgressHeaderSize + 4 * i], pending[i]);
  std::string bytes(memo.begin(), memo.end());
  return WriteWholeFile(dos_, path_.c_str(), bytes) == WholeWrite::Written;
}

void DeliveryProgress::Clear() { dos_.Remove(path_.c_str()); }

}  // namespace qwk
