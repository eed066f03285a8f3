// The high-water marks of an area (see high_water_marks.h).
#include "areas/high_water_marks.h"

#include <cstring>
#include <string>

#include "areas/data_file.h"
#include "areas/message_dates.h"
#include "areas/stored_message.h"
#include "platform/whole_file.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// The text after the header of a mark file the door creates (80 bytes, no
// NUL after it), so that a new mark file is 270 bytes long.
constexpr char kMarkText[] =
    "NOECHO\r\n\r\nIgnore this message!\r\rIt is only used by the Conference Mail System.\r\r";
constexpr size_t kMarkTextLength = sizeof(kMarkText) - 1;
static_assert(kMarkTextLength == 80);

// A mark file met short is read this many times in all, a pause of
// kShortMarkPause between reads (250 ms a unit on the board's kernel): a
// tosser's rewrite takes far less than the second in all.
constexpr int kShortMarkReads = 5;
constexpr uint16_t kShortMarkPause = 1;

std::string MarkPath(const AreaEntry& area, int which) {
  return StringPrintf(which == kProcessorMark ? "%s\\1.MSG" : "%s\\mirlow.MSG", area.directory);
}

// What every mark update writes into the header: the mark in reply-to,
// bytes 180..183 cleared, the date field in mark form, now.
void StampMark(Dos& dos, uint16_t mark, uint8_t* header) {
  EncodeFixed16(header + kStoredReplyTo, mark);
  std::memset(header + 180, 0, 4);
  struct tm now = dos.LocalNow();
  char date[kStoredDateWidth];
  FormatMarkDate(now, date);
  PutTextField(header + kStoredDate, kStoredDateWidth, date);
}

enum class MarkRead { Whole, Short, Missing };

// Reads the header of a mark file. A tosser rewrites its mark in place
// (CrashMail's SCAN truncates 1.msg, then writes it), so a file met shorter
// than a header is taken as being rewritten: it is read again after a
// pause, and only one that stays short is damaged.
MarkRead ReadMarkHeader(Dos& dos, Host& host, const std::string& path, uint8_t* header, size_t* got) {
  for (int attempt = 1;; ++attempt) {
    FILE* f = nullptr;
    if (!OpenDataFile(dos, host, path.c_str(), "rb", DosShare::DenyWrite, &f).ok()) return MarkRead::Missing;
    *got = std::fread(header, 1, kStoredHeaderSize, f);
    std::fclose(f);
    if (*got == kStoredHeaderSize) return MarkRead::Whole;
    if (attempt == kShortMarkReads) return MarkRead::Short;
    Pause(host, kShortMarkPause);
  }
}

}  // namespace

Status ReadHighWaterMark(Dos& dos, Host& host, const AreaEntry& area, int which, uint16_t* mark) {
  *mark = 0;
  std::string path = MarkPath(area, which);
  uint8_t header[kStoredHeaderSize];
  size_t n = 0;
  MarkRead read = ReadMarkHeader(dos, host, path, header, &n);
  if (read == MarkRead::Missing) {
    // The caller is told of a missing processor's mark only; nothing is logged.
    return Status::NotFound(
        "", which == kProcessorMark ? StringPrintf("Error open %s - creating\r\n", path.c_str()) : std::string());
  }
  if (read == MarkRead::Short) {
    return Status::Corruption(
        StringPrintf("damaged mark file %s: %u bytes, shorter than a header", path.c_str(), static_cast<unsigned>(n)),
        StringPrintf("Error corrupt %s file (%u)\r\n", path.c_str(), static_cast<unsigned>(n)));
  }
  *mark = DecodeFixed16(header + kStoredReplyTo);
  return Status::OK();
}

Status WriteHighWaterMark(Dos& dos, Host& host, uint16_t mark, const AreaEntry& area, int which) {
  std::string path = MarkPath(area, which);
  uint8_t header[kStoredHeaderSize] = {};
  bool created = false;
  // An existing file is held deny-read-write while it is replaced, so a
  // door reading it on another line waits as it always did.
  FILE* held = nullptr;
  if (!OpenDataFile(dos, host, path.c_str(), "rb", DosShare::DenyReadWrite, &held).ok() &&
      dos.Stat(DosName(path), nullptr).ok()) {
    // There, but kept locked by another task: one more round of waiting,
    // and a file still locked is left as it is.
    if (!OpenDataFile(dos, host, path.c_str(), "rb", DosShare::DenyReadWrite, &held).ok()) {
      return Status::IOError(StringPrintf("cannot rewrite mark file %s", path.c_str()),
                             StringPrintf("Could not store High Water Mark for area '%s'\r\n", path.c_str()));
    }
  }
  if (held) {
    size_t n = std::fread(header, 1, sizeof(header), held);
    if (n < sizeof(header)) {
      PrintFormatted(host, "Error reading %s - %u\r\n", path.c_str(), static_cast<unsigned>(n));
      LogEvent(host, "mark file %s rebuilt: it held %u bytes, shorter than a header", path.c_str(),
               static_cast<unsigned>(n));
    }
  } else {
    StoredMessage fresh;
    std::strcpy(fresh.from, "MirlowFido");
    std::strcpy(fresh.to, "MirlowFido");
    std::strcpy(fresh.subject, "ConfMail High Water Mark Stored Here");
    fresh.destNode = fresh.origNode = fresh.origNet = fresh.destNet = 0xFFFF;
    fresh.attribute = kAttrPrivate | kAttrSent;
    EncodeStoredHeader(fresh, header);
    created = true;
  }
  StampMark(dos, mark, header);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof(header));
  if (created) bytes.append(kMarkText, kMarkTextLength);
  // Written whole under a temporary name and renamed into place: the mark
  // file is never seen cut to nothing or half-written, whatever stops the
  // door, and the tosser reading it never meets a short 1.MSG.
  WholeWriteReport report;
  Status result = WriteWholeFile(dos, DosName(path), bytes, &report);
  if (held) std::fclose(held);
  size_t written = report.written;
  if (!result.ok() && !report.created) {
    if (created) {
      return Status::IOError(StringPrintf("cannot make mark file %s", path.c_str()),
                             StringPrintf("Could not store High Water Mark for area '%s'\r\n", path.c_str()));
    }
    return Status::IOError(StringPrintf("cannot rewrite mark file %s", path.c_str()),
                           StringPrintf("Error #2 open %s\r\n", path.c_str()));
  }
  if (!result.ok()) {
    return Status::IOError(StringPrintf("write failed: mark file %s, %u of %u bytes", path.c_str(),
                                        static_cast<unsigned>(written), static_cast<unsigned>(bytes.size())),
                           StringPrintf("Error writing %s (%u)\r\n", path.c_str(), static_cast<unsigned>(written)));
  }
  return Status::OK();
}

Status RaiseHighWaterMark(Dos& dos, Host& host, uint16_t mark, const AreaEntry& area, int which) {
  std::string path = MarkPath(area, which);
  // Read, compare and rewrite under one exclusive hold, so that two posters
  // raising the mark at once never lower it.
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    DosDirEntry named;
    bool there = dos.Stat(DosName(path), &named).ok();
    FILE* f = nullptr;
    Status opened = OpenDataFile(dos, host, path.c_str(), "r+b", DosShare::DenyReadWrite, &f);
    uint8_t header[kStoredHeaderSize];
    if (!opened.ok() || std::fread(header, 1, sizeof(header), f) < sizeof(header)) {
      // Missing, held elsewhere all the while, or damaged: the plain write
      // makes (or mends) it and says what went wrong.
      if (f) std::fclose(f);
      return WriteHighWaterMark(dos, host, mark, area, which);
    }
    // While this door waited for the hold, WriteHighWaterMark may have put
    // a new file under the name (it renames one into place): a raise of the
    // file held would be lost with it. Held is only what the name leads to.
    DosDirEntry now;
    if (there && (!dos.Stat(DosName(path), &now).ok() || now.fileId != named.fileId) && attempt < kAttempts) {
      std::fclose(f);
      continue;
    }
    Status raised;
    if (DecodeFixed16(header + kStoredReplyTo) < mark) {
      StampMark(dos, mark, header);
      std::rewind(f);
      size_t written = std::fwrite(header, 1, sizeof(header), f);
      if (written < sizeof(header)) {
        // Told to the caller only, as it always was.
        raised = Status::IOError("", StringPrintf("Error writing %s (%u)\r\n", path.c_str(), static_cast<unsigned>(written)));
      }
    }
    std::fclose(f);
    return raised;
  }
}

}  // namespace qwk
