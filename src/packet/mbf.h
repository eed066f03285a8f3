// Microsoft Binary Format single-precision numbers, in which QWK index files
// store block numbers. A value m * 2^e with 1 <= m < 2 is four bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      1   mantissa bits 7..0 (below the implicit leading 1)
//      1      1   mantissa bits 15..8
//      2      1   bit 7: sign; bits 6..0: mantissa bits 22..16
//      3      1   exponent e + 129 (1 is 81h, 2 is 82h); 0 means the value 0
//
// Examples: 2 is 00 00 00 82, 3 is 00 00 40 82, 130 is 00 00 02 88.
#pragma once

#include <cstdint>

namespace qwk {

// The MBF form of an unsigned value. Every value up to 2^24 is exact, which
// covers every block number a packet can hold.
void MbfFromInteger(uint32_t value, uint8_t out[4]);

// The integer an MBF number holds (its fraction dropped); -1 for negative
// numbers and for values beyond 2^31 - 1.
int64_t MbfToInteger(const uint8_t in[4]);

}  // namespace qwk
