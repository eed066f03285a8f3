/*
 * Reads and changes subscription records through requests to the record service. Each function
 * opens a PairFile for its own use, and the destructor closes it on every return path. Run looks a
 * record up by caller name, while RunAsIs carries on from the key block the previous request left.
 * A request has succeeded when it answers 1.
 */
#include "board/subscription_records.h"

#include "platform/service_blocks.h"
#include "support/le.h"

namespace qwk::board {

namespace {

// The pair of one network, opened (or made) for the length of one use.
class PairFile {
 public:
  PairFile(HostRecords& records, const LinuxPath& networkDir) : records_(records) {
    // The pair's DOS names, from the door's directory as the door names
    // them: the request takes a DOS name, never a Linux path.
    const std::string dir = DosNameRelativeTo(records.doorDir(), networkDir).str();
    index_ = dir + "\\fidousr.idx";
    data_ = dir + "\\fidousr.dat";
    handle_ = records_.Request(OpOpen, -1, index_.data(), kUserAreaRecordSize,
                               reinterpret_cast<uint8_t*>(data_.data()));
    // Any failed open leads to an attempt to create the pair. If that fails as well, the handle
    // stays negative, Run and RunAsIs answer -1, and nothing is closed later.
    if (handle_ < 0) {
      handle_ = records_.Request(OpCreate, -1, index_.data(), kUserAreaRecordSize,
                                 reinterpret_cast<uint8_t*>(data_.data()));
    }
  }
  ~PairFile() {
    if (handle_ >= 0) records_.Request(OpClose, handle_, scratch_.bytes, kUserAreaRecordSize, key_);
  }
  // Runs a record operation on `record` with the key block as it stands.
  int16_t RunAsIs(uint16_t op, UserAreaRecord* record) {
    // The key block is deliberately not rebuilt: a delete or update after a read, and a read-next,
    // go by what the earlier request left in it.
    if (handle_ < 0) return -1;
    return records_.Request(op, handle_, record->bytes, kUserAreaRecordSize, key_);
  }
  // Runs a record operation for `caller` on `record`.
  int16_t Run(uint16_t op, const std::string& caller, UserAreaRecord* record) {
    if (handle_ < 0) return -1;
    // Cleared first so that no tail of a longer name from an earlier request stays in the key.
    std::memset(key_, 0, sizeof(key_));
    EncodeFixed16(key_ + 4, 32);
    PutTextField(key_ + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, caller.c_str());
    return records_.Request(op, handle_, record->bytes, kUserAreaRecordSize, key_);
  }

 private:
  HostRecords& records_;
  std::string index_, data_;
  int16_t handle_ = -1;
  uint8_t key_[kKeyBlockSize] = {};
  UserAreaRecord scratch_;
};

}  // namespace

bool ReadSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller,
                       UserAreaRecord* out) {
  PairFile pair(records, networkDir);
  return pair.Run(OpReadKey, caller, out) == 1;
}

bool StoreSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller,
                        const UserAreaRecord& record) {
  PairFile pair(records, networkDir);
  UserAreaRecord copy = record;
  // Update replaces a stored record; when it does not succeed, as for a caller with none, the
  // record is inserted.
  return pair.Run(OpUpdate, caller, &copy) == 1 || pair.Run(OpInsert, caller, &copy) == 1;
}

bool RemoveSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller) {
  PairFile pair(records, networkDir);
  UserAreaRecord record;
  // A name may have several records, so each round reads one and deletes it until none is found.
  // The guard bounds the loop should a record keep turning up.
  for (int guard = 0; guard < 1000 && pair.Run(OpReadKey, caller, &record) == 1; ++guard) {
    if (pair.RunAsIs(OpDelete, &record) != 1) return false;
  }
  return true;
}

bool ChangeEverySubscription(HostRecords& records, const LinuxPath& networkDir,
                             const std::function<bool(UserAreaRecord&)>& change) {
  PairFile pair(records, networkDir);
  UserAreaRecord record;
  bool ok = true;
  // Walks the file in order without a caller name, so each step uses RunAsIs. A failed update ends
  // the walk.
  for (int16_t got = pair.RunAsIs(OpReadFirst, &record); got == 1 && ok; got = pair.RunAsIs(OpReadNext, &record)) {
    if (change(record)) ok = pair.RunAsIs(OpUpdate, &record) == 1;
  }
  return ok;
}

bool RenameSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& from,
                         const std::string& to) {
  PairFile pair(records, networkDir);
  UserAreaRecord record;
  if (pair.Run(OpReadKey, from, &record) != 1) return true;  // none to move
  UserAreaRecord copy = record;
  // Stored under the new name before anything is deleted, so a failed insert leaves the old name's
  // records in place.
  if (pair.Run(OpInsert, to, &copy) != 1) return false;
  for (int guard = 0; guard < 1000 && pair.Run(OpReadKey, from, &record) == 1; ++guard) {
    if (pair.RunAsIs(OpDelete, &record) != 1) return false;
  }
  return true;
}

}  // namespace qwk::board
