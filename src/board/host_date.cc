#include "board/host_date.h"

#include <cstdio>
#include <ctime>

namespace qwk::board {

namespace {

int MonthLength(int year, int month) {
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : kLength[month - 1];
}

// Days before 1 January of `year` (1900 = 0).
long DaysBefore(int year) {
  int y = year - 1900;
  return 365L * y + (y + 3) / 4;
}

}  // namespace

uint16_t HostDayNumber(int year, int month, int day) {
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, month)) return 0;
  long n = DaysBefore(year);
  for (int m = 1; m < month; ++m) n += MonthLength(year, m);
  n += day;
  return n > 65535 ? 0 : static_cast<uint16_t>(n);
}

bool HostDate(uint16_t dayNumber, int* year, int* month, int* day) {
  if (dayNumber == 0) return false;
  long a = dayNumber - 1;
  int y = 1900;
  while (DaysBefore(y + 1) <= a) ++y;
  a -= DaysBefore(y);
  int m = 1;
  while (a >= MonthLength(y, m)) a -= MonthLength(y, m++);
  *year = y;
  *month = m;
  *day = static_cast<int>(a) + 1;
  return true;
}

bool ParseHostDate(const std::string& text, uint16_t* dayNumber) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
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
  std::snprintf(buf, sizeof(buf), "%02d:%02d", (packedTime >> 7) & 31, packedTime & 63);
  return buf;
}

void HostNow(uint16_t* dayNumber, uint16_t* packedTime) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  *dayNumber = HostDayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  *packedTime = HostPackedTime(t.tm_hour, t.tm_min);
}

}  // namespace qwk::board
