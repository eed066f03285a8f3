/*
 * Turns what the user typed into values that fit the host's records, before a verb stores
 * anything. Names and subjects are checked byte by byte, a message text is gathered from one of
 * three sources and then converted and measured, and a date and time start as now and are replaced
 * by the options given. The functions keep no state between calls. The two that can fail for
 * several reasons return false and leave the reason in `error`, and the calling verb chooses the
 * exit code.
 */
#include "board/mail_input.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "board/host_date.h"
#include "board/host_records.h"

namespace qwk::board {

bool ValidMailField(const std::string& text, size_t maxChars, bool mayBeEmpty) {
  if ((text.empty() && !mayBeEmpty) || text.size() > maxChars) return false;
  // The bytes are read as unsigned: as signed chars, those from 0x80 up would be negative, and the
  // test against 0x20 would refuse accented letters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool ReadMailText(const Options& o, const std::vector<std::string>& words, size_t maxChars, std::string* text,
                  std::string* error) {
  std::string raw;
  if (!words.empty()) {
    for (const std::string& w : words) raw += (raw.empty() ? "" : " ") + w;
  } else {
    std::string file = o.Get("--text-file", "-");
    if (file == "-") {
      // The prompt appears only when a person is at the terminal, and on standard error, so piped
      // input and captured output stay free of it.
      if (isatty(0)) std::fprintf(stderr, "Type the text; end it with Ctrl-D on a line of its own.\n");
      raw.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        *error = "cannot read the text file " + file;
        return false;
      }
      raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  *text = HostText(raw);
  if (text->find('\0') != std::string::npos) {
    *error = "the text holds a NUL byte";
    return false;
  }
  // The limit applies to the converted text, because that is what gets stored, and it counts
  // bytes.
  if (text->size() > maxChars) {
    *error = "the text has " + std::to_string(text->size()) + " characters; the host keeps at most " +
             std::to_string(maxChars);
    return false;
  }
  return true;
}

bool ParseWhen(const Options& o, uint16_t* day, uint16_t* time, std::string* error) {
  // Both values start as now, so with --date alone the time of day is still the current one.
  HostNow(day, time);
  if (o.Has("--date") && !ParseHostDate(o.Get("--date"), day)) {
    *error = "--date takes a date YYYY-MM-DD from 1900 on, e.g. 2024-03-01";
    return false;
  }
  if (o.Has("--time")) {
    std::string t = o.Get("--time");
    int h = -1, m = -1;
    char tail = 0;
    // The %c catches leftovers: "09:30" fills two fields and passes, while "09:3x" fills three and
    // is refused. The length test refuses "9:30", which sscanf alone would take.
    if (t.size() != 5 || std::sscanf(t.c_str(), "%2d:%2d%c", &h, &m, &tail) != 2 || h < 0 || h > 23 || m < 0 ||
        m > 59) {
      *error = "--time takes a time HH:MM, e.g. 09:30";
      return false;
    }
    *time = HostPackedTime(h, m);
  }
  return true;
}

}  // namespace qwk::board
