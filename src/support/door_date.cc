/*
 * Converts between calendar dates and day numbers through a table of year starts built at compile
 * time. A clock time fills the calendar fields first, and the day number is then derived from
 * them. A stored day number goes the other way: a table search gives the year, and taking off
 * month lengths gives month and day.
 */
#include "support/door_date.h"

#include <algorithm>
#include <array>
#include <ctime>


namespace qwk {

namespace {

// Years 1900 + 0 .. 1900 + kYearCount - 1 have a start-of-year entry; the
// last one (2080) only closes the range of 2079.
constexpr int kYearCount = 181;

// Days before 1 January of year 1900 + i: 365 * i + ceil(i / 4), every
// fourth year from 1900 on counting 366 days.
constexpr std::array<uint32_t, kYearCount> MakeStartOfYear() {
  std::array<uint32_t, kYearCount> table{};
  for (int i = 0; i < kYearCount; ++i) table[i] = 365u * i + (i + 3) / 4;
  return table;
}
constexpr std::array<uint32_t, kYearCount> kStartOfYear = MakeStartOfYear();
static_assert(kStartOfYear[94] == 34334 && kStartOfYear[118] == 43100 &&
              kStartOfYear[119] == 43465);

constexpr uint16_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint16_t MonthLength(unsigned yearOffset, unsigned month /*1..12*/) {
  if (month == 2 && yearOffset % 4 == 0) return 29;
  return kMonthLength[month - 1];
}

void TimeFromPacked(DoorDate& date) {
  date.minute = date.packedTime & 0x3F;
  date.hour = (date.packedTime >> 7) & 0x1F;
}

}  // namespace

void DoorDateFromCalendar(const struct tm& now, DoorDate& date) {
  date.hour = static_cast<uint16_t>(now.tm_hour);
  date.minute = static_cast<uint16_t>(now.tm_min);
  date.year = static_cast<uint16_t>(now.tm_year + 1900);
  date.month = static_cast<uint16_t>(now.tm_mon + 1);
  date.day = static_cast<uint16_t>(now.tm_mday);
  DayNumberFromDate(date);
  date.packedTime = static_cast<uint16_t>(date.hour * 128 + date.minute);
}

void DayNumberFromDate(DoorDate& date) {
  unsigned y = date.year >= 1900 ? date.year - 1900u : date.year;
  date.dayNumber = 0;
  // The month is tested before MonthLength uses it as an index, and the year test keeps y within
  // the table.
  if (y + 1 >= kYearCount || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > MonthLength(y, date.month)) {
    return;
  }
  // 1 March 1994: 34334 + 1, then 31 and 28 for the months before, gives 34394.
  uint32_t n = kStartOfYear[y] + date.day;
  for (unsigned m = 1; m < date.month; ++m) n += MonthLength(y, m);
  // The end of 2079 lies past 16 bits: 6 June would be 65537 and come out of the cast as day 1.
  if (n > kLastDayNumber) return;
  date.dayNumber = static_cast<uint16_t>(n);
}

void DoorDateFromStored(const struct tm& now, DoorDate& date) {
  if (date.dayNumber == 0) {
    DoorDateFromCalendar(now, date);
    return;
  }
  uint32_t a = date.dayNumber - 1u;
  // The table reaches past day 65535, so every stored day number converts.
  auto after = std::upper_bound(kStartOfYear.begin(), kStartOfYear.end(), a);
  // upper_bound stops at the first year starting after the day, so the year wanted is one before
  // it. Day 43466 gives a = 43465, equal to entry 119, hence 2019 with 0 days left: 1 January.
  unsigned y = static_cast<unsigned>(after - kStartOfYear.begin()) - 1;
  a -= kStartOfYear[y];
  unsigned month = 1;
  while (a >= MonthLength(y, month)) a -= MonthLength(y, month++);
  date.month = static_cast<uint16_t>(month);
  date.day = static_cast<uint16_t>(a + 1);
  date.year = static_cast<uint16_t>(y + 1900);
  TimeFromPacked(date);
}

}  // namespace qwk
