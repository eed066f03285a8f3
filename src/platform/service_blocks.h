// The blocks a record-file request passes to the kernel's service task. They
// exist only inside the door's process, so they keep the kernel's fields and
// their order but carry native pointers where the kernel had far addresses.
//
// HostRequest (one block, reused for every request):
//   op      operation code (kOp* below)
//   file    handle: 1 file list, 3 message base, 4 email, a handle from
//           OpOpen/OpCreate, or -1 when opening
//   record  record buffer (for open and create: the index file name)
//   length  16-bit length word (record length, capacity or text length)
//   key     key block (for open and create: the data file name)
//   mode    1 for open and create, 0 otherwise
//   result  written by the service task: 1 for success of a record
//           operation; the handle (>= 0) or a negative value for open/create
//
// Key block: bytes 0..3 a 32-bit text position (text operations), word at 4
// set by some callers (32 for subscriptions, the email record's size for email), key text from
// offset 6.
//
// ServiceMessage (sent to queue 0): type 28, the request, the door's task
// number, and the completion flag the service task sets when done.
#pragma once

#include <cstdint>

namespace qwk {

enum RecordOp : uint16_t {
  OpOpen = 0,
  OpClose = 1,
  OpInsert = 2,
  OpUpdate = 3,
  OpDelete = 4,
  OpReadKey = 5,
  OpReadNext = 6,
  OpReadFirst = 12,
  OpReadText = 16,
  OpWriteText = 17,
  OpCreate = 21,
  // The record store's lookups beyond the kernel's own (sqlite_records.h):
  // a conversation by its subject, and the last record before a key.
  OpReadSubject = 30,
  OpReadBefore = 31,
  // Several requests on the board's own files as one: from OpBeginBatch
  // to OpCommitBatch they are stored together or not at all, and the
  // commit stores a named note with them (the door's delivery progress).
  // OpReadNote and OpRemoveNote read and remove such a note.
  OpBeginBatch = 32,
  OpCommitBatch = 33,
  OpReadNote = 34,
  OpRemoveNote = 35,
};

// The kernel's own record files.
constexpr int16_t kFileList = 1;
// The board's callers, read-only: OpReadKey with a name answers 1 (the
// name as the board spells it into the record buffer) when a caller has
// it, 0 when none has, -1 when the store keeps no list of callers.
constexpr int16_t kCallerList = 2;
// The board's settings, read-only: OpReadKey with a setting's name answers
// 1 with its value (text) in the record buffer, 0 when it is not set.
constexpr int16_t kBoardSettings = 0;
constexpr int16_t kMessageBase = 3;
constexpr int16_t kEmail = 4;

constexpr uint16_t kServiceMessageType = 28;
constexpr uint32_t kKeyTextOffset = 6;
constexpr uint32_t kKeyBlockSize = 6 + 80;  // position, word, key text

struct HostRequest {
  uint16_t op = 0;
  int16_t file = 0;
  void* record = nullptr;
  uint16_t* length = nullptr;
  void* key = nullptr;
  uint16_t mode = 0;
  int16_t result = 0;
};

struct ServiceMessage {
  uint16_t type = kServiceMessageType;
  HostRequest* request = nullptr;
  uint16_t taskId = 0;
  volatile uint16_t* done = nullptr;
};

}  // namespace qwk
