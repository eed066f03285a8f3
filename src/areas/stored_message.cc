// Stored messages and area upkeep (see stored_message.h).
#include "areas/stored_message.h"

#include <cstring>
#include <string>
#include <vector>

#include "areas/area_list.h"
#include "door/door.h"
#include "host/host.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr int kOpenAttempts = 6;
constexpr uint16_t kUnlockPause = 2;

// The text after the header of a mark file the door creates (80 bytes, no
// NUL after it), so that a new mark file is 270 bytes long.
constexpr char kMarkText[] =
    "NOECHO\r\n\r\nIgnore this message!\r\rIt is only used by the Conference Mail System.\r\r";
constexpr size_t kMarkTextLength = sizeof(kMarkText) - 1;
static_assert(kMarkTextLength == 80);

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

std::string MarkPath(const AreaEntry& area, int which) {
  return StringPrintf(which == kProcessorMark ? "%s\\1.MSG" : "%s\\mirlow.MSG", area.directory);
}

// The last two decimal digits of a calendar field (the year 2003 gives 3).
unsigned TwoDigits(int value) { return static_cast<unsigned>((value % 100 + 100) % 100); }

void GetName(const uint8_t* in, uint32_t width, char* out) { GetTextField(in, width, out, width); }

}  // namespace

// StoredMessage header (190 bytes, numbers 16-bit unsigned little-endian,
// texts NUL-terminated within their width):
//   OFFSET SIZE DESCRIPTION
//      0    36  from user name
//     36    36  to user name
//     72    72  subject
//    144    20  date and time, text (message or mark form)
//    164     2  times read
//    166     2  destination node
//    168     2  origin node
//    170     2  cost
//    172     2  origin net
//    174     2  destination net
//    176     8  fill (bytes 180..183 are cleared when a mark is written)
//    184     2  reply-to; the high-water mark in 1.MSG and mirlow.MSG
//    186     2  attribute bits (0001h Private, 0008h Sent, 0100h Local)
//    188     2  next reply
//    190   any  message text, lines ending in CR
void EncodeStoredHeader(const StoredMessage& m, uint8_t* out) {
  std::memset(out, 0, kStoredHeaderSize);
  PutTextField(out + kStoredFrom, kStoredNameWidth, m.from);
  PutTextField(out + kStoredTo, kStoredNameWidth, m.to);
  PutTextField(out + kStoredSubject, kStoredSubjectWidth, m.subject);
  PutTextField(out + kStoredDate, kStoredDateWidth, m.date);
  EncodeFixed16(out + kStoredTimesRead, m.timesRead);
  EncodeFixed16(out + kStoredDestNode, m.destNode);
  EncodeFixed16(out + kStoredOrigNode, m.origNode);
  EncodeFixed16(out + kStoredCost, m.cost);
  EncodeFixed16(out + kStoredOrigNet, m.origNet);
  EncodeFixed16(out + kStoredDestNet, m.destNet);
  std::memcpy(out + kStoredFill, m.fill, kStoredFillWidth);
  EncodeFixed16(out + kStoredReplyTo, m.replyTo);
  EncodeFixed16(out + kStoredAttribute, m.attribute);
  EncodeFixed16(out + kStoredNextReply, m.nextReply);
}

void DecodeStoredHeader(const uint8_t* in, StoredMessage* m) {
  GetName(in + kStoredFrom, kStoredNameWidth, m->from);
  GetName(in + kStoredTo, kStoredNameWidth, m->to);
  GetName(in + kStoredSubject, kStoredSubjectWidth, m->subject);
  GetName(in + kStoredDate, kStoredDateWidth, m->date);
  m->timesRead = DecodeFixed16(in + kStoredTimesRead);
  m->destNode = DecodeFixed16(in + kStoredDestNode);
  m->origNode = DecodeFixed16(in + kStoredOrigNode);
  m->cost = DecodeFixed16(in + kStoredCost);
  m->origNet = DecodeFixed16(in + kStoredOrigNet);
  m->destNet = DecodeFixed16(in + kStoredDestNet);
  std::memcpy(m->fill, in + kStoredFill, kStoredFillWidth);
  m->replyTo = DecodeFixed16(in + kStoredReplyTo);
  m->attribute = DecodeFixed16(in + kStoredAttribute);
  m->nextReply = DecodeFixed16(in + kStoredNextReply);
}

std::string EncodeStoredMessage(const StoredMessage& m) {
  std::string out(kStoredHeaderSize, '\0');
  EncodeStoredHeader(m, reinterpret_cast<uint8_t*>(out.data()));
  out += m.text;
  return out;
}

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

FILE* OpenDataFile(Door& door, const char* path, const char* access, DosShare share) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int error = kDosOk;
    FILE* f = door.dos().Open(path, access, share, &error);
    if (f) return f;
    if (error != kDosAccessDenied) return nullptr;
    PrintText(door.host, "Waiting for data file to unlock.\r");
    Pause(door.host, kUnlockPause);
  }
  return nullptr;
}

int16_t ReadHighWaterMark(Door& door, const AreaEntry& area, int which, uint16_t* mark) {
  *mark = 0;
  std::string path = MarkPath(area, which);
  FILE* f = OpenDataFile(door, path.c_str(), "rb", DosShare::DenyWrite);
  if (!f) {
    if (which == kProcessorMark) PrintFormatted(door.host, "Error open %s - creating\r\n", path.c_str());
    return 1;
  }
  uint8_t header[kStoredHeaderSize];
  size_t n = std::fread(header, 1, sizeof(header), f);
  std::fclose(f);
  if (n < sizeof(header)) {
    PrintFormatted(door.host, "Error corrupt %s file (%u)\r\n", path.c_str(), static_cast<unsigned>(n));
    LogEvent(door.host, "damaged mark file %s: %u bytes, shorter than a header", path.c_str(),
             static_cast<unsigned>(n));
    return 1;
  }
  *mark = DecodeFixed16(header + kStoredReplyTo);
  return 0;
}

bool PeekHighWaterMark(Door& door, const AreaEntry& area, int which, uint16_t* mark) {
  *mark = 0;
  std::string path = MarkPath(area, which);
  FILE* f = OpenDataFile(door, path.c_str(), "rb", DosShare::DenyWrite);
  if (!f) return false;
  uint8_t header[kStoredHeaderSize];
  size_t n = std::fread(header, 1, sizeof(header), f);
  std::fclose(f);
  if (n < sizeof(header)) return false;
  *mark = DecodeFixed16(header + kStoredReplyTo);
  return true;
}

void WriteHighWaterMark(Door& door, uint16_t mark, const AreaEntry& area, int which) {
  Host& host = door.host;
  std::string path = MarkPath(area, which);
  uint8_t header[kStoredHeaderSize] = {};
  bool created = false;
  FILE* f = OpenDataFile(door, path.c_str(), "rb", DosShare::DenyWrite);
  if (f) {
    size_t n = std::fread(header, 1, sizeof(header), f);
    if (n < sizeof(header)) {
      PrintFormatted(host, "Error reading %s - %u\r\n", path.c_str(), static_cast<unsigned>(n));
      LogEvent(host, "mark file %s rebuilt: it held %u bytes, shorter than a header", path.c_str(),
               static_cast<unsigned>(n));
    }
    std::fclose(f);
    f = OpenDataFile(door, path.c_str(), "wb", DosShare::DenyReadWrite);
    if (!f) {
      PrintFormatted(host, "Error #2 open %s\r\n", path.c_str());
      LogEvent(host, "cannot rewrite mark file %s", path.c_str());
      return;
    }
  } else {
    f = OpenDataFile(door, path.c_str(), "wb", DosShare::DenyReadWrite);
    if (!f) {
      PrintFormatted(host, "Could not store High Water Mark for area '%s'\r\n", path.c_str());
      LogEvent(host, "cannot make mark file %s", path.c_str());
      return;
    }
    StoredMessage fresh;
    std::strcpy(fresh.from, "MirlowFido");
    std::strcpy(fresh.to, "MirlowFido");
    std::strcpy(fresh.subject, "ConfMail High Water Mark Stored Here");
    fresh.destNode = fresh.origNode = fresh.origNet = fresh.destNet = 0xFFFF;
    fresh.attribute = kAttrPrivate | kAttrSent;
    EncodeStoredHeader(fresh, header);
    created = true;
  }
  EncodeFixed16(header + kStoredReplyTo, mark);
  std::memset(header + 180, 0, 4);
  struct tm now = door.dos().LocalNow();
  char date[kStoredDateWidth];
  FormatMarkDate(now, date);
  PutTextField(header + kStoredDate, kStoredDateWidth, date);
  size_t written = std::fwrite(header, 1, sizeof(header), f);
  if (written < sizeof(header)) {
    PrintFormatted(host, "Error writing %s (%u)\r\n", path.c_str(), static_cast<unsigned>(written));
    LogEvent(host, "write failed: mark file %s, %u of %u bytes", path.c_str(), static_cast<unsigned>(written),
             static_cast<unsigned>(sizeof(header)));
    std::fclose(f);
    return;
  }
  if (created) std::fwrite(kMarkText, 1, kMarkTextLength, f);
  std::fclose(f);
}

uint16_t FindHighestMessage(Door& door, const char* directory) {
  std::string pattern = StringPrintf("%s\\*.MSG", directory);
  std::vector<DosDirEntry> files = door.dos().Find(pattern.c_str());
  uint16_t highest = 0;
  for (const DosDirEntry& file : files) {
    if (file.directory || file.hidden) continue;
    // The number at the start of the name; names without one (mirlow.MSG)
    // give 0, and numbers beyond 16 bits name no message the door can hold.
    uint32_t n = 0;
    for (const char* p = file.name.c_str(); *p >= '0' && *p <= '9'; ++p) {
      n = n * 10 + static_cast<uint32_t>(*p - '0');
      if (n > 0xFFFF) break;
    }
    if (n == 0 || n > 0xFFFF) continue;
    uint64_t shortBelow = n > 1 ? kStoredHeaderSize + 2 : kStoredHeaderSize;
    if (file.size < shortBelow) {
      // A short file may be one being written right now (a tosser creates
      // with truncation and writes without a lock; a mark is rewritten in
      // place): it goes only when idle and unlocked, else it stays, and it
      // counts as no message either way.
      std::string path = StringPrintf("%s\\%s", directory, file.name.c_str());
      if (door.dos().RemoveIfShortAndIdle(path.c_str(), shortBelow, kNullMessageIdleSeconds)) {
        PrintFormatted(door.host, "Deleting NULL message %s\r\n", file.name.c_str());
        LogEvent(door.host, "null message removed: %s (%llu bytes)", path.c_str(),
                 static_cast<unsigned long long>(file.size));
      }
      continue;
    }
    if (n > highest) highest = static_cast<uint16_t>(n);
  }
  return highest;
}

}  // namespace qwk
