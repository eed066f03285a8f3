// Reading the date field of a stored message back into a calendar date.
// Tossers and editors write it in one of the two FidoNet forms:
//
//   "01 Jan 86  02:34:56"   day, month, year, time with seconds
//   "Mon  1 Jan 86 02:34"   weekday first, time without seconds
//
// Two-digit years 80 .. 99 are 19xx, 00 .. 79 are 20xx. Anything else (an
// empty field, a damaged one, a date that does not exist) is no date.
#pragma once

namespace qwk {

struct StoredDate {
  int year = 0;   // full year
  int month = 0;  // 1 .. 12
  int day = 0;    // 1 .. 31
  int hour = 0;
  int minute = 0;
};

// True when `field` (NUL-terminated, at most 20 bytes are looked at) holds
// a date in one of the two forms; *out gets it.
bool ParseStoredDate(const char* field, StoredDate* out);

}  // namespace qwk
