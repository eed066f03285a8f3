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
// on the caller's line and waits until it has ended; returns its task
// number. A program that cannot be started ends the door after
// "Cannot load loadtask\r".
uint16_t RunHostProgram(Host& host, const char* commandLine, uint16_t startMode);

}  // namespace qwk
