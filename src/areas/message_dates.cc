// The date forms of stored messages (see message_dates.h).
#include "areas/message_dates.h"

#include <cstdio>

#include "areas/stored_message.h"
#include "support/text.h"

namespace qwk {

namespace {

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// "Jan", "Feb", ...: the first three letters, the last two in lower case.
void MonthName(int month, char* out /*4 bytes*/) {
  const char* m = kMonths[(month % 12 + 12) % 12];
  out[0] = m[0];
  out[1] = AsciiLower(m[1]);
  out[2] = AsciiLower(m[2]);
  out[3] = '\0';
}

// The last two decimal digits of a calendar field (the year 2003 gives 3).
unsigned TwoDigits(int value) { return static_cast<unsigned>((value % 100 + 100) % 100); }

}  // namespace

void FormatMessageDate(const struct tm& t, char* out) {
  char month[4];
  MonthName(t.tm_mon, month);
  std::snprintf(out, kStoredDateWidth, "%02u %3.3s %02u  %02u:%02u:%02u", TwoDigits(t.tm_mday), month,
                TwoDigits(t.tm_year), TwoDigits(t.tm_hour), TwoDigits(t.tm_min), TwoDigits(t.tm_sec));
  out[kStoredDateWidth - 1] = '\0';
}

void FormatMarkDate(const struct tm& t, char* out) {
  char month[4];
  MonthName(t.tm_mon, month);
  std::snprintf(out, kStoredDateWidth, "%3.3s %2u %3.3s %02u %02u:%02u",
                kWeekdays[(t.tm_wday % 7 + 7) % 7], TwoDigits(t.tm_mday), month, TwoDigits(t.tm_year),
                TwoDigits(t.tm_hour), TwoDigits(t.tm_min));
  out[kStoredDateWidth - 1] = '\0';
}

}  // namespace qwk
