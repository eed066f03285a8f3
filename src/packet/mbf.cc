#include "packet/mbf.h"

namespace qwk {

void MbfFromInteger(uint32_t value, uint8_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (value == 0) return;
  int e = 31;
  while (((value >> e) & 1) == 0) --e;
  // The 23 mantissa bits below the leading 1; bits beyond them (values from
  // 2^24 on) are rounded to nearest, ties to even, as the conversion to a
  // single-precision number does.
  uint64_t scaled = static_cast<uint64_t>(value) << 23;  // value * 2^23
  uint64_t mantissa = scaled >> e;                       // 1.m * 2^23
  uint64_t rest = scaled & ((uint64_t{1} << e) - 1);
  uint64_t half = e > 0 ? uint64_t{1} << (e - 1) : 0;
  if (e > 0 && (rest > half || (rest == half && (mantissa & 1)))) {
    if (++mantissa == (uint64_t{1} << 24)) {
      mantissa >>= 1;
      ++e;
    }
  }
  mantissa &= 0x7FFFFF;
  out[0] = static_cast<uint8_t>(mantissa);
  out[1] = static_cast<uint8_t>(mantissa >> 8);
  out[2] = static_cast<uint8_t>(mantissa >> 16);  // sign bit 7 stays clear
  out[3] = static_cast<uint8_t>(e + 129);
}

int64_t MbfToInteger(const uint8_t in[4]) {
  if (in[3] == 0) return 0;
  if (in[2] & 0x80) return -1;
  int e = in[3] - 129;
  if (e < 0) return 0;
  if (e > 30) return -1;
  uint64_t mantissa = (static_cast<uint64_t>(0x80 | in[2]) << 16) | (uint64_t{in[1]} << 8) | in[0];
  return static_cast<int64_t>(e >= 23 ? mantissa << (e - 23) : mantissa >> (23 - e));
}

}  // namespace qwk
