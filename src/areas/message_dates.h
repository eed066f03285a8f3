// The two date forms of stored messages and mark files.
#pragma once

#include <ctime>

namespace qwk {

// The two date forms, 19 characters and a NUL into `out` (20 bytes):
//   message form "02 Apr 94  13:05:09" (posted messages)
//   mark form    "Sat  2 Apr 94 13:05" (the mark files)
void FormatMessageDate(const struct tm& t, char* out);
void FormatMarkDate(const struct tm& t, char* out);

}  // namespace qwk
