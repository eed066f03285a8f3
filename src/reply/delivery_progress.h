// How far the delivery of a reply file got, so that a reply file delivered
// again (it stays in the caller's folder after a hang-up, or with replies
// the host could not store) stores nothing twice, and goes on with exactly
// the replies not yet stored: those that failed before, in their order, and
// every reply from the first one not yet reached.
//
// The progress file (CallerReplies::ProgressPath) belongs to one reply
// file, recognised by its size and a checksum of its bytes; for any other
// file it is ignored and delivery starts from the beginning.
//
// Progress file (little-endian):
//   OFFSET SIZE DESCRIPTION
//      0     4  size of the reply file in bytes
//      4     4  FNV-1a checksum (32 bits) of the reply file's bytes
//      8     4  offset of the first reply not yet reached: it and every
//               reply after it are still to be delivered
//     12     4  K: how many replies before that offset are still to be
//               delivered (they could not be stored)
//     16     1  intent (DeliveryIntent::Kind; 0: none)
//     17     1  0
//     18     2  HostRecord: day number of the record
//     20     2  HostRecord: time of the record
//     22     2  0
//     24     4  HostRecord: copies before it
//     28     4  AreaPost: lowest number
//     32     8  AreaPost: file id
//     40     4  AreaPost: identity
//     44     4  offset of the reply the intent is for
//     48    4K  the offsets of the K replies, in file order
//
// That record is kept in one of two slots of the progress file, so that it
// can be rewritten in place (no new file, no rename, for every reply) and
// still be seen as the old record or the new one, never a torn one. Slot 0
// is at offset 0, slot 1 at ProgressSlotOffset(size of the reply file); each
// is a slot header and the record:
//   OFFSET SIZE DESCRIPTION
//      0     4  kProgressSlotTag
//      4     4  sequence number: the slot with the higher one is the later
//      8     4  L: size of the record that follows
//     12     4  FNV-1a checksum of bytes 0-11 and of the record
//     16     L  the record
// A new record goes into the slot not holding the latest; a slot torn or
// never written fails its checksum and is passed over. The first record of
// a run replaces the whole file by way of a temporary file (so that a file
// of an earlier run, in either form, stays whole until the new one is).
// A file that holds no valid slot is read as a bare record: the form of
// the releases before the slots.
//
// Host replies (email, messages in host conferences) are stored in batches:
// the records of up to kBatchReplies replies go into the record store in one
// transaction, and the progress record (a slot as above) goes into the same
// transaction as the store's note named by the progress file's path
// (ProgressNotes). A kill before the commit leaves none of the batch's
// records and the progress as it was before the batch; after it, both. The
// next run takes, of the file's record and the note, the later (by sequence
// number) of those of this reply file. The file is written before a run's
// first batch, so a run that finds no file looks for no note.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "reply/delivery_intent.h"

namespace qwk {

constexpr uint32_t kProgressHeaderSize = 48;
constexpr uint32_t kProgressSlotHeaderSize = 16;
constexpr uint32_t kProgressSlotTag = 0xFE535051;  // "QPS" and 0xFE

// Where slot 1 starts in the progress file of a reply file of `replySize`
// bytes: past the largest record such a file can have.
uint32_t ProgressSlotOffset(uint32_t replySize);
// A slot holding `record` with sequence number `sequence`.
std::string EncodeProgressSlot(uint32_t sequence, const std::string& record);
// The latest record in the bytes of a progress file: that of the valid slot
// with the higher sequence number (*sequence gets it), or, with no valid
// slot, the whole of `file` (*sequence gets 0).
std::string LatestProgressRecord(const std::string& file, uint32_t replySize, uint32_t* sequence);

// Size and FNV-1a checksum of the whole stream; it is put back at its start.
void StreamFingerprint(FILE* f, uint32_t* size, uint32_t* checksum);

// At most this many replies in one batch, and a batch open at most this
// long (checked between replies): other lines' writes wait for its commit.
constexpr size_t kBatchReplies = 500;
constexpr std::chrono::milliseconds kBatchTime{100};

// The record store's side of a batch (host_delivery.h makes it).
class ProgressNotes {
 public:
  virtual ~ProgressNotes() = default;
  // The note `name`: 1 with its bytes, 0 when there is none, -1 when it
  // cannot be read.
  virtual int Read(const std::string& name, std::string* note) = 0;
  // Opens a batch: false when the store cannot.
  virtual bool Begin() = 0;
  // Stores `note` as `name` and commits the batch; false when nothing of
  // it was stored.
  virtual bool Commit(const std::string& name, const std::string& note) = 0;
  virtual void Remove(const std::string& name) = 0;
};

class DeliveryProgress {
 public:
  // `notes`: where batches go (nullptr: no batches, every record in the file).
  DeliveryProgress(Dos& dos, std::string progressPath, FILE* replyFile, ProgressNotes* notes = nullptr);
  DeliveryProgress(const DeliveryProgress&) = delete;
  DeliveryProgress& operator=(const DeliveryProgress&) = delete;
  ~DeliveryProgress();

  // The reply file's size and checksum.
  uint32_t size() const { return size_; }
  uint32_t checksum() const { return checksum_; }
  // Whether an earlier run of this very reply file left its progress.
  bool resumed() const { return resumed_; }
  // Whether the reply whose header is at `offset` is still to be delivered.
  bool ToDo(uint32_t offset) const;
  // What the earlier run was storing for the reply at `offset` when it was
  // cut off (kind None when it was storing nothing there).
  DeliveryIntent IntentFor(uint32_t offset) const;

  // Remembers, for the replies taken in file order, that the reply at
  // `offset` is about to be stored as `intent` says.
  bool WillStore(uint32_t offset, const DeliveryIntent& intent);
  // Remembers that the reply at `offset`, ending at `end`, has been dealt
  // with: stored (or dropped for good), or kept back when `kept`. It is
  // written down with the next record: the next WillStore's, a batch's, or
  // Flush's. Until then the record says what it said, and a run cut off
  // meanwhile takes up again from that reply, which its intent lets it
  // find stored (and the replies after it, which stored nothing).
  void Dealt(uint32_t offset, uint32_t end, bool kept);
  // Writes down what was dealt with since the last record (at the end of
  // the file's replies). False when it could not be written.
  bool Flush();
  // How many replies of this run were kept back.
  size_t keptCount() const { return keptNow_.size(); }
  // Whether the record store could not say how far an earlier run got
  // (its note could not be read): nothing of the file may be delivered now.
  bool unknown() const { return unknown_; }

  // Opens a batch: WillStore and Dealt then write nothing, and the record
  // goes with the batch's commit. False when there can be none (no store,
  // the store refuses, a record too large for one request).
  bool BeginBatch();
  bool inBatch() const { return batch_; }
  // Whether the open batch has its fill of replies or has been open long
  // enough.
  bool BatchFull() const;
  // Commits the open batch with the record. When the commit fails, the
  // replies the batch stored are kept back (their number is returned) and
  // the file says so.
  size_t EndBatch();

  // The reply file is done with: the progress file goes.
  void Clear();

 private:
  bool TakeRecord(const std::string& record);
  std::string Record(uint32_t intentOffset, const DeliveryIntent& intent) const;
  bool Write(uint32_t intentOffset, const DeliveryIntent& intent);
  void CloseFile();

  Dos& dos_;
  std::string path_;
  ProgressNotes* notes_;
  bool unknown_ = false;
  uint32_t size_ = 0, checksum_ = 0;
  bool resumed_ = false;
  uint32_t next_ = 0;                    // first reply not yet reached
  std::vector<uint32_t> keptBefore_;     // kept back by the earlier run
  std::vector<uint32_t> keptNow_;        // kept back by this run
  uint32_t intentOffset_ = 0;
  DeliveryIntent intent_;
  FILE* file_ = nullptr;   // the progress file, open for writing in place
  bool unwritten_ = false;  // replies dealt with since the last record
  uint32_t sequence_ = 0;  // the highest read (file or note) or written
  int latestSlot_ = 0;     // the slot holding it
  bool batch_ = false;
  bool batchRefused_ = false;            // the store could not begin one
  size_t batchReplies_ = 0;              // dealt with in the open batch
  std::vector<uint32_t> batchStores_;    // replies that stored in it
  std::chrono::steady_clock::time_point batchBegun_;
};

}  // namespace qwk
