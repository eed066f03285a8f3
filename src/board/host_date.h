// Dates and times in the host kernel's stored form, for the board tool:
// a day number counts days from 1 January 1900 = 1 in a calendar where every
// year divisible by 4 is a leap year, 1900 included (29 February 1900 is day
// 60, 1 March 1900 day 61; from 1901 on it agrees with the civil calendar);
// a packed time is hour * 128 + minute. The conversions are the door's own
// (support/door_date.h); these are the forms the tool reads and prints.
#pragma once

#include <cstdint>
#include <string>

namespace qwk::board {

// The day number of a date, 0 when the date is not one (or before 1900, or
// beyond day 65535).
uint16_t HostDayNumber(int year, int month, int day);
// The date of a day number; false for 0.
bool HostDate(uint16_t dayNumber, int* year, int* month, int* day);
inline uint16_t HostPackedTime(int hour, int minute) { return static_cast<uint16_t>(hour * 128 + minute); }

// "YYYY-MM-DD" -> day number; false when it is not a date.
bool ParseHostDate(const std::string& text, uint16_t* dayNumber);
// "YYYY-MM-DD" of a day number ("-" for 0), "HH:MM" of a packed time.
std::string HostDateText(uint16_t dayNumber);
std::string HostTimeText(uint16_t packedTime);

// Now, in local time.
void HostNow(uint16_t* dayNumber, uint16_t* packedTime);

}  // namespace qwk::board
