// Reading a stored message's date field (see stored_date_parse.h).
#include "areas/stored_date_parse.h"

#include <cstring>

#include "support/text.h"

namespace qwk {

namespace {

constexpr size_t kFieldMax = 20;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(const char*& p) {
  while (*p == ' ') ++p;
}

// One or two digits.
bool Number(const char*& p, int* value) {
  if (!IsDigit(*p)) return false;
  // At most two digits are taken, so "123" gives 12 and leaves the 3 for the next step to reject.
  int v = *p++ - '0';
  if (IsDigit(*p)) v = v * 10 + (*p++ - '0');
  *value = v;
  return true;
}

// Exactly two digits.
bool TwoDigits(const char*& p, int* value) {
  if (!IsDigit(p[0]) || !IsDigit(p[1])) return false;
  *value = (p[0] - '0') * 10 + (p[1] - '0');
  p += 2;
  return true;
}

// Matches three letters in any case and returns the index in `words`, moving p past them; on -1 p
// stays put.
int Word(const char*& p, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    // The NUL tests run left to right, so a short text is never read past its end.
    if (p[0] != '\0' && p[1] != '\0' && p[2] != '\0' && AsciiUpper(p[0]) == AsciiUpper(words[i][0]) &&
        AsciiUpper(p[1]) == AsciiUpper(words[i][1]) && AsciiUpper(p[2]) == AsciiUpper(words[i][2])) {
      p += 3;
      return i;
    }
  }
  return -1;
}

bool DayExists(int year, int month, int day) {
  // February has 29 here; the leap-year test below turns the 29th down in other years.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

bool ParseStoredDate(const char* field, StoredDate* out) {
  char text[kFieldMax + 1];
  // The bounded copy gives a field without a NUL an end at which the scans stop.
  size_t n = strnlen(field, kFieldMax);
  std::memcpy(text, field, n);
  text[n] = '\0';
  const char* p = text;
  SkipBlanks(p);
  // An empty field also goes this way and fails at the weekday.
  bool weekdayForm = IsDigit(*p) ? false : true;
  if (weekdayForm) {
    if (Word(p, kWeekdays, 7) < 0) return false;
    SkipBlanks(p);
  }
  StoredDate d;
  if (!Number(p, &d.day)) return false;
  SkipBlanks(p);
  int month = Word(p, kMonths, 12);
  if (month < 0) return false;
  d.month = month + 1;
  SkipBlanks(p);
  int year;
  if (!TwoDigits(p, &year)) return false;
  d.year = year >= 80 ? 1900 + year : 2000 + year;
  // This blank rejects four-digit years: "1986" is taken as 19, and the 8 that follows fails here.
  if (*p != ' ') return false;
  SkipBlanks(p);
  if (!Number(p, &d.hour) || *p++ != ':' || !TwoDigits(p, &d.minute)) return false;
  if (!weekdayForm) {
    int second;
    // The seconds are checked but not kept.
    if (*p != ':' || (++p, !TwoDigits(p, &second)) || second > 59) return false;
  }
  // *out is written only after this last check, so a failure leaves it unchanged.
  if (d.hour > 23 || d.minute > 59 || !DayExists(d.year, d.month, d.day)) return false;
  *out = d;
  return true;
}

}  // namespace qwk
