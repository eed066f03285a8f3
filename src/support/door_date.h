// The door's date and time record and its calendar. The host kernel stores
// every date as a 16-bit day number (1 January 1900 = day 1) and every time
// of day as a packed word (hour * 128 + minute); QWK headers and control.dat
// want calendar dates. A DoorDate holds one moment in both forms, and the
// three conversions below fill one form from the other or from the clock.
//
// The calendar counts every year divisible by 4 as a leap year, 1900
// included (29 February 1900 is day 60, 1 March 1900 day 61); from 1901 on
// it agrees with the civil calendar. It runs to the end of the 16-bit day
// number: day 65535 is 4 June 2079.
//
// Packed time: minute in bits 0-5, hour in bits 7-11, the other bits zero;
// 23:59 is 3003.
#pragma once

#include <cstdint>
#include <ctime>

namespace qwk {

struct DoorDate {
  uint16_t dayNumber = 0;   // 0: no date
  uint16_t packedTime = 0;
  uint16_t year = 0;        // full year, 1900 .. 2079
  uint16_t month = 0;       // 1 .. 12
  uint16_t day = 0;         // 1 .. 31
  uint16_t hour = 0;        // 0 .. 23
  uint16_t minute = 0;      // 0 .. 59
};

// The last day the 16-bit day number reaches: 4 June 2079.
constexpr uint16_t kLastDayNumber = 65535;

// Fills every field from a local calendar time (the door reads it from the
// platform's clock, see platform/dos_date.h).
void DoorDateFromCalendar(const struct tm& local, DoorDate& date);

// Fills the calendar fields from dayNumber and packedTime. A dayNumber of 0
// means "now": every field, dayNumber and packedTime included, comes from
// `now` (the local calendar time) instead.
void DoorDateFromStored(const struct tm& now, DoorDate& date);

// Sets dayNumber from year, month and day. A year below 1900 is taken as an
// offset from 1900 already (94 means 1994). Dates the day number cannot
// hold (after 4 June 2079) and impossible dates (month outside 1 .. 12, day
// outside the month) give 0, "no date".
void DayNumberFromDate(DoorDate& date);

}  // namespace qwk
