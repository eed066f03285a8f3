/*
 * Converts one index entry to and from its five bytes, the MBF block number first and the
 * conference byte at offset 4.
 */
#include "packet/ndx_record.h"

#include "packet/mbf.h"

namespace qwk {

void EncodeNdxRecord(const NdxRecord& record, uint8_t out[kNdxRecordSize]) {
  MbfFromInteger(record.blockNumber, out);
  out[4] = record.conference;
}

bool DecodeNdxRecord(const uint8_t in[kNdxRecordSize], NdxRecord& record) {
  int64_t block = MbfToInteger(in);
  // The range is checked before the cast, which would turn 4294967296 into 0; on false, record
  // keeps its old values.
  if (block < 0 || block > UINT32_MAX) return false;
  record.blockNumber = static_cast<uint32_t>(block);
  record.conference = in[4];
  return true;
}

}  // namespace qwk
