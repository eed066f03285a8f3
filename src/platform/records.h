// The kernel's record-file service, as the kernel stand-ins carry it out: a
// request sent to queue 0 is executed against the record store at the door's
// next Yield, which then sets the completion flag. The store is SQLite (see
// platform/sqlite_records.h for the board's implementation).
#pragma once

#include <memory>
#include <string>

#include "platform/service_blocks.h"

namespace qwk {

class Dos;

class RecordService {
 public:
  virtual ~RecordService() = default;
  // Carries out one request and writes its result into request->result.
  virtual void Carry(HostRequest* request) = 0;
  // False when the board's own record files cannot be read at all (every
  // request on them would fail).
  virtual bool Readable() { return true; }
};

// The service task's loop, shared by the kernel stand-ins: carries out every
// queued request (failing each when there is no store) and sets its
// completion flag. Returns whether any request was served.
template <typename Queue>
bool ServeRecordRequests(Queue& queue, RecordService* records) {
  bool worked = false;
  while (!queue.empty()) {
    ServiceMessage m = queue.front();
    queue.pop_front();
    if (records) {
      records->Carry(m.request);
    } else {
      m.request->result = -1;
    }
    *m.done = 1;
    worked = true;
  }
  return worked;
}

// The board's record store: `databasePath` is BOARD/board.db; named file
// pairs (OpOpen/OpCreate) are resolved through `dos` and kept in a database
// of their own at the data file's path. Never fails to construct: a store
// that cannot be opened answers every request with a failing result.
std::unique_ptr<RecordService> OpenRecordService(const std::string& databasePath, Dos* dos);

}  // namespace qwk
