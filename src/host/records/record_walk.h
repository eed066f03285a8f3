// The one walk over a host record file: a first read (OpReadFirst for the
// whole file, OpReadKey to start at a key), then OpReadNext, for as long as
// each read succeeds and the visitor wants the next record. The door walks
// through its Host, the board tool straight through the record store; both
// hand in how one request is made.
#pragma once

#include <cstdint>
#include <functional>

namespace qwk {

// Makes one record-file request into `record` (`length` bytes) with the key
// block `key`; returns the request's result (1: success).
using RecordRequest =
    std::function<int16_t(uint16_t op, int16_t file, uint8_t* record, uint16_t length, uint8_t* key)>;

// Reads records of `file` into `record` starting with `firstOp`, calling
// `visit` after each successful read; stops at the first failed read or when
// `visit` returns false.
void WalkRecords(const RecordRequest& request, uint16_t firstOp, int16_t file, uint8_t* record,
                 uint16_t length, uint8_t* key, const std::function<bool()>& visit);

}  // namespace qwk
