// Record-file requests to the kernel's service task, and the launch of host
// programs on the caller's line.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/records/record_walk.h"
#include "platform/service_blocks.h"

namespace qwk {

// Fills the request block, sends it to queue 0 and yields until the service
// task has set the completion flag. OK when the service carried it out (it
// answered 1, or a handle for OpOpen and OpCreate); otherwise NotFound for a
// read or an open (no such record or pair), IOError for any other request.
// *answer (when given) gets the service's answer as it came: the handle of
// an opened pair.
Status ServiceRequest(Host& host, uint16_t op, int16_t file, void* record, uint16_t* length, void* key,
                      uint16_t mode, int16_t* answer = nullptr);

// The handle of the named file pair `index`/`data` (DOS names): opened, or
// created when it is missing, at its first use and then kept open until the
// door's program ends, so that a pair used by every part of a session (a
// caller's subscription records) is not opened and closed, and its journal
// folded back, for each operation. Like the board's own files, it is never
// closed: it ends with the program, every record stored in it already
// committed. A pair whose data file was removed or replaced since it was
// opened is opened anew. `recordLength` is the length of its records.
// Negative when it can be neither opened nor created; nothing is kept then,
// and the next use tries again.
int16_t OpenKeptPair(Host& host, const char* index, const char* data, uint16_t recordLength);

// The door's way of making one record request, for WalkRecords.
RecordRequest HostRecordRequest(Host& host);

// Hands the door's start-up message on through queue 1, starts the program
// on the caller's line and waits until it has ended; its task number in
// *task. Ended, after "Cannot load loadtask\r", when the program cannot be
// started.
Status RunHostProgram(Host& host, const char* commandLine, uint16_t startMode, uint16_t* task);

}  // namespace qwk
