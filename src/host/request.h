// Record-file requests to the kernel's service task, and the launch of host
// programs on the caller's line.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/records/record_walk.h"
#include "platform/service_blocks.h"

namespace qwk {

// Fills the request block, sends it to queue 0 and yields until the service
// task has set the completion flag; returns the request's result.
int16_t ServiceRequest(Host& host, uint16_t op, int16_t file, void* record, uint16_t* length,
                       void* key, uint16_t mode);

// The door's way of making one record request, for WalkRecords.
RecordRequest HostRecordRequest(Host& host);

// Hands the door's start-up message on through queue 1, starts the program
// on the caller's line and waits until it has ended; its task number in
// *task. Ended, after "Cannot load loadtask\r", when the program cannot be
// started.
Status RunHostProgram(Host& host, const char* commandLine, uint16_t startMode, uint16_t* task);

}  // namespace qwk
