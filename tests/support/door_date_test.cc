/*
 * Checks the conversions between calendar dates, 16-bit day numbers with a packed time, and the
 * clock's present moment. Day 1 is 1 January 1900 and day 65535 is 4 June 2079; 0 stands for no
 * date. The numbering counts a 29 February 1900, so it agrees with the real calendar from day 61
 * on. A manual clock, read as UTC, feeds the conversions that ask for the present time.
 */
#include "platform/dos_date.h"
#include "support/door_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/dos.h"
#include "testing/manual_clock.h"

namespace qwk::test {

namespace {

// Seconds since 1970 of a civil UTC date and time.
int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second) {
  // struct tm counts years from 1900 and months from 0; timegm reads the fields as UTC whatever TZ
  // says.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));
}

// The zone is forced to UTC so that the local time agrees with CivilSeconds. The clock is declared
// before dos, which holds its address, so it is built first and destroyed last.
class DoorDateTest : public ::testing::Test {
 protected:
  DoorDateTest() : dos(LinuxPath("/"), &clock) {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ManualClock clock{CivilSeconds(1994, 4, 2, 13, 5, 9)};
  PosixDos dos;
};

struct DateCase {
  uint16_t year, month, day;
  uint16_t dayNumber;
  bool civil;  // the clock can show it (29 February 1900 never happened)
};

// 1 March 1900 is really the 60th day of its year, but is numbered 61 because 60 went to 29
// February.
const DateCase kDates[] = {
    {1900, 1, 1, 1, true},        {1900, 2, 29, 60, false},    {1900, 3, 1, 61, true},
    {1994, 4, 2, 34426, true},    {2000, 1, 1, 36526, true},   {2000, 2, 29, 36585, true},
    {2018, 12, 31, 43465, true},  {2019, 1, 1, 43466, true},   {2026, 12, 22, 46378, true},
    {2079, 6, 4, 65535, true},
};

}  // namespace

TEST_F(DoorDateTest, TableOfDatesThroughAllThreeConversions) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);

    DoorDate fromDate;
    fromDate.year = c.year;
    fromDate.month = c.month;
    fromDate.day = c.day;
    DayNumberFromDate(fromDate);
    EXPECT_EQ(fromDate.dayNumber, c.dayNumber);

    DoorDate stored;
    stored.dayNumber = c.dayNumber;
    // The hour sits above seven low bits: 13 * 128 + 5 = 1669 is 13:05.
    stored.packedTime = 13 * 128 + 5;
    DoorDateFromStored(dos, stored);
    EXPECT_EQ(stored.year, c.year);
    EXPECT_EQ(stored.month, c.month);
    EXPECT_EQ(stored.day, c.day);
    EXPECT_EQ(stored.hour, 13);
    EXPECT_EQ(stored.minute, 5);
    EXPECT_EQ(stored.dayNumber, c.dayNumber);

    if (!c.civil) continue;
    clock.Set(CivilSeconds(c.year, c.month, c.day, 23, 59, 58));
    DoorDate now;
    DoorDateNow(dos, now);
    EXPECT_EQ(now.year, c.year);
    EXPECT_EQ(now.month, c.month);
    EXPECT_EQ(now.day, c.day);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.minute, 59);
    EXPECT_EQ(now.dayNumber, c.dayNumber);
    // 23 * 128 + 59 = 3003; the 58 seconds have no place in the packed form.
    EXPECT_EQ(now.packedTime, 3003);
  }
}

// Every 16-bit day number converts, back to itself, and from 1 March 1900
// on the calendar is the civil one.
TEST_F(DoorDateTest, EveryDayNumberRoundTripsAndFollowsTheCivilCalendar) {
  const int64_t march1900 = CivilSeconds(1900, 3, 1, 12, 0, 0);
  // The counter is wider than a day number, so it can pass 65535 and end the loop instead of
  // wrapping to 0.
  for (uint32_t n = 1; n <= kLastDayNumber; ++n) {
    DoorDate d;
    d.dayNumber = static_cast<uint16_t>(n);
    DoorDateFromStored(dos, d);
    DoorDate back;
    back.year = d.year;
    back.month = d.month;
    back.day = d.day;
    DayNumberFromDate(back);
    ASSERT_EQ(back.dayNumber, n) << d.year << "-" << d.month << "-" << d.day;
    // Counting back from 1 March would be a day off here: day 59 is 28 February, but the sum below
    // would give the 27th.
    if (n < 61) continue;
    time_t t = static_cast<time_t>(march1900 + int64_t{86400} * (n - 61));
    struct tm civil {};
    gmtime_r(&t, &civil);
    ASSERT_EQ(d.year, civil.tm_year + 1900) << n;
    ASSERT_EQ(d.month, civil.tm_mon + 1) << n;
    ASSERT_EQ(d.day, civil.tm_mday) << n;
  }
}

TEST_F(DoorDateTest, DayNumberFromDateAnswersNoDateOnlyWhereNoneFits) {
  struct Case {
    uint16_t year, month, day, expected;
  };
  const Case cases[] = {
      {94, 4, 2, 34426},     // an offset from 1900
      {0, 1, 1, 1},          // offset 0 is 1900
      {179, 6, 4, 65535},    // offset form of 4 June 2079
      {2079, 6, 5, 0},       // day 65536 does not fit
      {2079, 12, 31, 0},
      {2080, 1, 1, 0},
      {180, 1, 1, 0},
      {2001, 2, 29, 0},      // no such day
      {1994, 13, 1, 0},
      {1994, 0, 1, 0},
      {1994, 4, 0, 0},
      {1994, 4, 31, 0},
  };
  for (const Case& c : cases) {
    DoorDate d;
    // A leftover value that is no expected result, so a 0 proves that the field was written.
    d.dayNumber = 999;
    d.year = c.year;
    d.month = c.month;
    d.day = c.day;
    DayNumberFromDate(d);
    EXPECT_EQ(d.dayNumber, c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(DoorDateTest, PackedTimeTakesOnlyItsHourAndMinuteBits) {
  struct Case {
    uint16_t packed, hour, minute;
  };
  // Minutes use the low six bits and hours bits 7 to 11. Bit 6 (64) and the top four bits (0xF000)
  // are ignored.
  const Case cases[] = {{3003, 23, 59}, {64, 0, 0}, {0, 0, 0}, {13 * 128 + 5, 13, 5},
                        {0xF000 | 3003, 23, 59}};
  for (const Case& c : cases) {
    DoorDate d;
    // The day must not be 0, or the present time would replace the packed one.
    d.dayNumber = 34426;
    d.packedTime = c.packed;
    DoorDateFromStored(dos, d);
    EXPECT_EQ(d.hour, c.hour) << c.packed;
    EXPECT_EQ(d.minute, c.minute) << c.packed;
    EXPECT_EQ(d.packedTime, c.packed) << "the stored form is left as it was";
  }
}

TEST_F(DoorDateTest, DayZeroMeansNowAndReplacesBothStoredFields) {
  clock.Set(CivilSeconds(2026, 12, 22, 11, 42, 30));
  DoorDate d;
  // 23:59 without a day does not survive: the clock's 11:42 replaces it as 1450.
  d.packedTime = 3003;
  DoorDateFromStored(dos, d);
  EXPECT_EQ(d.dayNumber, 46378);
  EXPECT_EQ(d.packedTime, 11 * 128 + 42);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 22);
  EXPECT_EQ(d.hour, 11);
  EXPECT_EQ(d.minute, 42);
}

// This midnight would be day 65536. The calendar fields are still filled in, so only dayNumber
// tells that the date cannot be stored.
TEST_F(DoorDateTest, ClockBeyondTheLastDayNumberGivesNoDate) {
  clock.Set(CivilSeconds(2079, 6, 5, 0, 0, 0));
  DoorDate d;
  DoorDateNow(dos, d);
  EXPECT_EQ(d.dayNumber, 0);
  EXPECT_EQ(d.year, 2079);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 5);
}

}  // namespace qwk::test
