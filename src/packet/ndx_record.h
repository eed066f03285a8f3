// One entry of a QWK index file (qwk\NNN.ndx, qwk\personal.ndx): where a
// message's header block lies in messages.dat, and its conference.
//
//   OFFSET  SIZE  DESCRIPTION
//      0      4   block number of the message's header block (the first
//                 message is block 2), MBF single (see mbf.h)
//      4      1   conference number, low 8 bits
#pragma once

#include <cstddef>
#include <cstdint>

namespace qwk {

constexpr size_t kNdxRecordSize = 4 + 1;

struct NdxRecord {
  uint32_t blockNumber = 0;
  uint8_t conference = 0;
};

void EncodeNdxRecord(const NdxRecord& record, uint8_t out[kNdxRecordSize]);
// False when the block number is not a whole non-negative MBF number.
bool DecodeNdxRecord(const uint8_t in[kNdxRecordSize], NdxRecord& record);

}  // namespace qwk
