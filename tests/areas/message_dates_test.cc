// The date forms of stored messages and mark files.
#include "areas/message_dates.h"

#include "areas/stored_message_fixture.h"

namespace qwk::test {

TEST_F(StoredMessageTest, DateForms) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* message;
    const char* mark;
  } cases[] = {
      {1994, 4, 2, 13, 5, 9, "02 Apr 94  13:05:09", "Sat  2 Apr 94 13:05"},
      {2003, 9, 5, 0, 0, 0, "05 Sep 03  00:00:00", "Fri  5 Sep 03 00:00"},
      {1999, 5, 31, 23, 59, 59, "31 May 99  23:59:59", "Mon 31 May 99 23:59"},
      {2026, 12, 22, 10, 54, 1, "22 Dec 26  10:54:01", "Tue 22 Dec 26 10:54"},
  };
  for (const Case& c : cases) {
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so 2026 goes in as 126 and April as 3;
    // both forms print only the last two digits of the year.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    timegm(&t);  // fills the weekday
    // Both forms are 19 characters long, so 20 bytes hold either one with its NUL and leave
    // nothing spare. A longer format needs a larger buffer here.
    char out[20];
    FormatMessageDate(t, out);
    EXPECT_STREQ(out, c.message);
    FormatMarkDate(t, out);
    EXPECT_STREQ(out, c.mark);
  }
}

}  // namespace qwk::test
