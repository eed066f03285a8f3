#include "reply/delivery_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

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

// Writes `bytes` at `at` in `f`, all of them: straight to its descriptor
// in one call where it has one (the stream's buffer is never used), else
// through the stream.
bool WriteAt(FILE* f, uint32_t at, const std::string& bytes) {
  int fd = fileno(f);
  if (fd < 0) {
    return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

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

uint32_t ProgressSlotOffset(uint32_t replySize) {
  // A slot header, the record's header and one offset for every block the
  // file can hold, rounded up to whole 4 KB pages.
  uint64_t largest = uint64_t{kProgressSlotHeaderSize} + kProgressHeaderSize + 4ull * (replySize / kQwkBlockSize + 1);
  return static_cast<uint32_t>((largest + 4095) / 4096 * 4096);
}

namespace {

uint32_t SlotChecksum(const uint8_t* header, const char* record, size_t size) {
  return Checksum(record, size, Checksum(header, 12));
}

// The record of the slot at `at` in `file`, when the slot is whole.
bool ReadSlot(const std::string& file, uint64_t at, uint32_t* sequence, std::string* record) {
  if (at + kProgressSlotHeaderSize > file.size()) return false;
  const uint8_t* header = reinterpret_cast<const uint8_t*>(file.data() + at);
  uint32_t size = DecodeFixed32(header + 8);
  if (DecodeFixed32(header) != kProgressSlotTag || size > file.size() - at - kProgressSlotHeaderSize) return false;
  const char* bytes = file.data() + at + kProgressSlotHeaderSize;
  if (DecodeFixed32(header + 12) != SlotChecksum(header, bytes, size)) return false;
  *sequence = DecodeFixed32(header + 4);
  record->assign(bytes, size);
  return true;
}

}  // namespace

std::string EncodeProgressSlot(uint32_t sequence, const std::string& record) {
  uint8_t header[kProgressSlotHeaderSize];
  EncodeFixed32(header, kProgressSlotTag);
  EncodeFixed32(header + 4, sequence);
  EncodeFixed32(header + 8, static_cast<uint32_t>(record.size()));
  EncodeFixed32(header + 12, SlotChecksum(header, record.data(), record.size()));
  return std::string(reinterpret_cast<const char*>(header), sizeof(header)) + record;
}

std::string LatestProgressRecord(const std::string& file, uint32_t replySize, uint32_t* sequence) {
  uint32_t seq[2] = {0, 0};
  std::string record[2];
  bool valid[2] = {ReadSlot(file, 0, &seq[0], &record[0]),
                   ReadSlot(file, ProgressSlotOffset(replySize), &seq[1], &record[1])};
  int latest = valid[0] && valid[1] ? (seq[1] > seq[0] ? 1 : 0) : valid[1] ? 1 : 0;
  if (!valid[latest]) {
    *sequence = 0;
    return file;
  }
  *sequence = seq[latest];
  return record[latest];
}

bool DeliveryProgress::TakeRecord(const std::string& record) {
  const uint8_t* memo = reinterpret_cast<const uint8_t*>(record.data());
  if (record.size() < kProgressHeaderSize) return false;
  uint32_t next = DecodeFixed32(memo + 8);
  uint32_t kept = DecodeFixed32(memo + 12);
  // Only a record of this very file is taken, with every position in it
  // a header position of the file, in file order.
  bool ours = DecodeFixed32(memo) == size_ && DecodeFixed32(memo + 4) == checksum_ &&
              HeaderOffset(next, EndOfBlocks(size_)) && kept <= size_ / kQwkBlockSize &&
              record.size() >= kProgressHeaderSize + 4ull * kept;
  std::vector<uint32_t> before;
  for (uint32_t i = 0; ours && i < kept; ++i) {
    uint32_t offset = DecodeFixed32(memo + kProgressHeaderSize + 4 * i);
    ours = HeaderOffset(offset, size_) && offset < next && (before.empty() || offset > before.back());
    before.push_back(offset);
  }
  if (!ours) return false;
  resumed_ = true;
  next_ = next;
  keptBefore_ = std::move(before);
  intentOffset_ = DecodeFixed32(memo + 44);
  intent_ = DeliveryIntent();
  DecodeIntent(memo, &intent_);
  return true;
}

DeliveryProgress::DeliveryProgress(Dos& dos, std::string progressPath, FILE* replyFile, ProgressNotes* notes)
    : dos_(dos), path_(std::move(progressPath)), notes_(notes) {
  StreamFingerprint(replyFile, &size_, &checksum_);
  next_ = kQwkBlockSize;
  std::string file;
  if (!ReadWholeFile(dos_, DosName(path_), &file).ok()) return;
  uint32_t sequence;
  std::string record = LatestProgressRecord(file, size_, &sequence);
  bool taken = TakeRecord(record);
  sequence_ = sequence;
  // A batch's record is in the record store (CommitBatch), and only where
  // the file is: a run writes the file before its first batch.
  if (!notes_) return;
  std::string note;
  int found = notes_->Read(path_, &note);
  if (found < 0) {
    // The store may hold a later record than the file: delivering now
    // could store again what a batch stored.
    unknown_ = true;
    return;
  }
  uint32_t noteSequence;
  std::string noted;
  if (found == 0 || !ReadSlot(note, 0, &noteSequence, &noted)) return;
  // The later of the two that belongs to this file.
  if ((!taken || noteSequence > sequence) && TakeRecord(noted)) sequence = noteSequence;
  if (noteSequence > sequence_) sequence_ = noteSequence;
  if (sequence > sequence_) sequence_ = sequence;
}

DeliveryProgress::~DeliveryProgress() {
  // A batch is never left open (its transaction and the kernel's section
  // would hold other lines up to the door's end).
  EndBatch();
  CloseFile();
}

void DeliveryProgress::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool DeliveryProgress::ToDo(uint32_t offset) const {
  return offset >= next_ || std::binary_search(keptBefore_.begin(), keptBefore_.end(), offset);
}

DeliveryIntent DeliveryProgress::IntentFor(uint32_t offset) const {
  return offset == intentOffset_ ? intent_ : DeliveryIntent();
}

bool DeliveryProgress::WillStore(uint32_t offset, const DeliveryIntent& intent) {
  if (batch_) {
    // The batch's commit is the record: no intent is needed.
    if (batchStores_.empty() || batchStores_.back() != offset) batchStores_.push_back(offset);
    return true;
  }
  return Write(offset, intent);
}

void DeliveryProgress::Dealt(uint32_t offset, uint32_t end, bool kept) {
  keptBefore_.erase(keptBefore_.begin(), std::upper_bound(keptBefore_.begin(), keptBefore_.end(), offset));
  if (kept) keptNow_.push_back(offset);
  if (offset >= next_) next_ = std::max<uint32_t>(end, offset + kQwkBlockSize);
  intent_ = DeliveryIntent();
  if (batch_) {
    ++batchReplies_;
    return;
  }
  // Not written now: the record on file still names this reply's intent
  // (or an earlier reply's), which finds what it stored. The next store
  // writes this down with its own intent, in the same write.
  unwritten_ = true;
}

bool DeliveryProgress::Flush() {
  if (batch_ || !unwritten_) return true;
  return Write(0, DeliveryIntent());
}

bool DeliveryProgress::BeginBatch() {
  if (batch_ || !notes_ || unknown_ || batchRefused_) return false;
  // The record goes through one request, whose length is a 16-bit word.
  size_t largest = kProgressSlotHeaderSize + kProgressHeaderSize +
                   4 * (keptNow_.size() + keptBefore_.size() + kBatchReplies);
  if (largest > 0xFFFF) return false;
  // The file is written before the first batch: a next run reads the
  // store's record only where there is a file.
  if (!file_ && !Write(0, DeliveryIntent())) return false;
  if (!notes_->Begin()) {
    // Not asked again for this file: a store that cannot batch (or stays
    // busy) is not kept waiting twice for every reply.
    batchRefused_ = true;
    return false;
  }
  batch_ = true;
  batchReplies_ = 0;
  batchStores_.clear();
  batchBegun_ = std::chrono::steady_clock::now();
  return true;
}

bool DeliveryProgress::BatchFull() const {
  return batch_ && (batchReplies_ >= kBatchReplies || std::chrono::steady_clock::now() - batchBegun_ >= kBatchTime);
}

size_t DeliveryProgress::EndBatch() {
  if (!batch_) return 0;
  batch_ = false;
  uint32_t sequence = sequence_ + 1;
  if (notes_->Commit(path_, EncodeProgressSlot(sequence, Record(0, DeliveryIntent())))) {
    sequence_ = sequence;
    return 0;
  }
  // Nothing of the batch was stored: its replies that stored something are
  // still to do, and the file says so.
  std::vector<uint32_t> kept;
  std::set_union(keptNow_.begin(), keptNow_.end(), batchStores_.begin(), batchStores_.end(),
                 std::back_inserter(kept));
  size_t lost = kept.size() - keptNow_.size();
  keptNow_ = std::move(kept);
  Write(0, DeliveryIntent());
  return lost;
}

std::string DeliveryProgress::Record(uint32_t intentOffset, const DeliveryIntent& intent) const {
  // Still to do, in file order: what this run kept back, then what the
  // earlier run kept back and this one has not reached.
  std::vector<uint32_t> pending = keptNow_;
  pending.insert(pending.end(), keptBefore_.begin(), keptBefore_.end());
  std::vector<uint8_t> memo(kProgressHeaderSize + 4 * pending.size(), 0);
  EncodeFixed32(&memo[0], size_);
  EncodeFixed32(&memo[4], checksum_);
  EncodeFixed32(&memo[8], std::min(next_, EndOfBlocks(size_)));
  EncodeFixed32(&memo[12], static_cast<uint32_t>(pending.size()));
  EncodeIntent(intent, intentOffset, memo.data());
  for (size_t i = 0; i < pending.size(); ++i) EncodeFixed32(&memo[kProgressHeaderSize + 4 * i], pending[i]);
  return std::string(memo.begin(), memo.end());
}

bool DeliveryProgress::Write(uint32_t intentOffset, const DeliveryIntent& intent) {
  // The whole record replaces the old one in one step: a kill or a full
  // disk leaves the old record or the new one, never a torn one or none
  // (either would have the next run deliver again what was stored).
  std::string record = Record(intentOffset, intent);
  uint32_t sequence = sequence_ + 1;
  if (file_) {
    // In place, into the slot not holding the latest record: a kill or a
    // failed write part way leaves that slot torn and the latest whole.
    int slot = 1 - latestSlot_;
    std::string bytes = EncodeProgressSlot(sequence, record);
    const uint32_t at = slot == 0 ? 0 : ProgressSlotOffset(size_);
    bool ok = WriteAt(file_, at, bytes);
    if (ok) {
      unwritten_ = false;
      sequence_ = sequence;
      latestSlot_ = slot;
      return true;
    }
    // What the stream still holds is not trusted: the next record replaces
    // the whole file.
    CloseFile();
    return false;
  }
  // The first record of this run (or the first after a failed write)
  // replaces the whole file, which may hold an earlier run's record in
  // either form: that stays whole until the new file is.
  if (!WriteWholeFile(dos_, DosName(path_), EncodeProgressSlot(sequence, record)).ok()) return false;
  unwritten_ = false;
  sequence_ = sequence;
  latestSlot_ = 0;
  // Held open for the next records; without it, each is written whole.
  dos_.Open(DosName(path_), "r+b", &file_).IgnoreError();
  return true;
}

void DeliveryProgress::Clear() {
  CloseFile();
  unwritten_ = false;
  // The note, then the file. Either one left behind by a kill between the
  // two belongs to a reply file that is gone: a later file queued under
  // the same name is another file, and takes neither.
  if (notes_) notes_->Remove(path_);
  dos_.Remove(DosName(path_)).IgnoreError();
}

}  // namespace qwk
