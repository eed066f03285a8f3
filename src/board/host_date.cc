/*
 * Converts between calendar dates, "YYYY-MM-DD" text and the 16-bit day numbers and packed times
 * that host records hold. The calendar arithmetic is left to the door's DoorDate functions, and
 * the code here adds range and format checks around them. Day 0 means "no date" throughout:
 * parsing fails on it and printing shows "-".
 */
#include "board/host_date.h"

#include <cstdio>
#include <ctime>

#include "platform/dos.h"
#include "platform/dos_date.h"
#include "support/door_date.h"

namespace qwk::board {

uint16_t HostDayNumber(int year, int month, int day) {
  // The year is checked while still an int, because the cast to 16 bits would turn 67526 into
  // 1990.
  if (year < 1900 || year > 2079) return 0;
  DoorDate d;
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint16_t>(month);
  d.day = static_cast<uint16_t>(day);
  DayNumberFromDate(d);
  return d.dayNumber;
}

bool HostDate(uint16_t dayNumber, int* year, int* month, int* day) {
  if (dayNumber == 0) return false;
  PosixDos dos;  // read only for day 0, "now", which is answered above
  DoorDate d;
  d.dayNumber = dayNumber;
  DoorDateFromStored(dos, d);
  *year = d.year;
  *month = d.month;
  *day = d.day;
  return true;
}

bool ParseHostDate(const std::string& text, uint16_t* dayNumber) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // Exactly three conversions means nothing was left over for %c. "2024-05-1x" has the right
  // length and dashes, but its x becomes a fourth conversion and the text is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return false;
  }
  *dayNumber = HostDayNumber(y, m, d);
  return *dayNumber != 0;
}

std::string HostDateText(uint16_t dayNumber) {
  int y, m, d;
  if (!HostDate(dayNumber, &y, &m, &d)) return "-";
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string HostTimeText(uint16_t packedTime) {
  char buf[16];
  // Undoes hour * 128 + minute: 18:05 is stored as 2309, where 2309 >> 7 is 18 and 2309 & 63 is 5.
  std::snprintf(buf, sizeof(buf), "%02d:%02d", (packedTime >> 7) & 31, packedTime & 63);
  return buf;
}

void HostNow(uint16_t* dayNumber, uint16_t* packedTime) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  DoorDate d;
  DoorDateFromCalendar(t, d);
  *dayNumber = d.dayNumber;
  *packedTime = d.packedTime;
}

}  // namespace qwk::board
