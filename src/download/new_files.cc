// The list of new files (see new_files.h).
#include "download/new_files.h"

#include <cstdio>
#include <vector>

#include "download/packet_members.h"
#include "host/records/file_record.h"
#include "host/records/record_walk.h"
#include "host/request.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// Goes once through the host's file records, drops those outside the caller's libraries or dated
// before the file pointer, and writes the rest as text. The callback shares count, out and failed
// with the code after the walk, which reports the total, closes the list and only then adds it to
// the packet.
constexpr unsigned kLibraryCount = 32;

}  // namespace

Status CollectNewFiles(Door& door) {
  Host& host = door.host;
  PrintText(host, "Collecting list of new files\r");
  const uint32_t libraries = CallerRecord(host.Caller()).libraryMask();
  const uint16_t since = door.pointers.filesDay;
  int count = 0;
  FILE* out = nullptr;
  bool failed = false;
  std::vector<uint8_t> record(kFileRecordSize);
  std::vector<char> description(kFileDescriptionWidth + 1);
  uint8_t key[kKeyBlockSize] = {};
  RecordRequest request = HostRecordRequest(host);
  WalkRecords(request, OpReadFirst, kFileList, record.data(), kFileRecordSize, key, [&] {
    unsigned library = record[kFileLibrary];
    // The bound is tested first, since shifting a 32-bit mask by 32 or more is undefined. Library
    // 5 needs bit 5 of the mask and is listed as Lib=6.
    if (library >= kLibraryCount || ((libraries >> library) & 1) == 0) return true;
    if (DecodeFixed16(&record[kFileDate]) < since) return true;
    ++count;
    // Opened at the first match, so out stays null and no member is added when nothing is new.
    if (!out) {
      if (!door.dos().Open(DosName(kNewFilesName), "w", &out).ok()) {
        PrintFormatted(host, "Cannot create %s, the list of new files is skipped\r", ShownName(kNewFilesName).c_str());
        failed = true;
        return false;
      }
    }
    char name[kFileNameWidth + 1];
    GetTextField(&record[kFileName], kFileNameWidth, name, sizeof(name));
    AsciiUpperInPlace(name);
    door.packet.anythingNew = true;
    std::fprintf(out, "%-16s  Lib=%u, Size=%ld\n", name, library + 1,
                 static_cast<long>(DecodeFixed32(&record[kFileSize])));
    GetTextField(&record[kFileDescription], kFileDescriptionWidth, description.data(), description.size());
    for (char* c = description.data(); *c; ++c) {
      // As '\n' the break gets the same line end as the lines fprintf writes.
      if (*c == '\r') *c = '\n';
    }
    std::fputs(description.data(), out);
    std::fputs("\n\n", out);
    return true;
  });
  // count is already 1 when the open fails, hence the 0.
  PrintFormatted(host, "%d new files found.\r", failed ? 0 : count);
  if (out) {
    // Buffered text may meet a full disk only at the close; the partial list is then removed and
    // the packet goes on without it.
    if (std::fclose(out) != 0) {
      door.dos().Remove(DosName(kNewFilesName)).IgnoreError();
      PrintFormatted(host, "Cannot write %s, the list of new files is skipped\r", ShownName(kNewFilesName).c_str());
      return Status::OK();
    }
    return AddPacketMember(door, kNewFilesName, 0);
  }
  return Status::OK();
}

}  // namespace qwk
