// The list of new files (see new_files.h).
#include "download/new_files.h"

#include <cstdio>
#include <vector>

#include "download/packet_members.h"
#include "host/request.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// File record (record file 1).
constexpr uint16_t kFileRecordSize = 8316;
constexpr uint32_t kFileLibrary = 0, kFileName = 2, kFileSize = 16, kFileDate = 52, kFileDescription = 66;
constexpr uint32_t kFileNameWidth = 14, kFileDescriptionWidth = kFileRecordSize - kFileDescription;
constexpr unsigned kLibraryCount = 32;

}  // namespace

void CollectNewFiles(Door& door) {
  Host& host = door.host;
  PrintText(host, "Collecting list of new files\r");
  const uint8_t* caller = host.Caller();
  const uint32_t libraries = DecodeFixed32(caller + kUserLibraryMask);
  const uint16_t since = door.pointers.filesDay;
  int count = 0;
  FILE* out = nullptr;
  bool failed = false;
  std::vector<uint8_t> record(kFileRecordSize);
  std::vector<char> description(kFileDescriptionWidth + 1);
  uint8_t key[kKeyBlockSize] = {};
  uint16_t length = kFileRecordSize;
  int16_t result = ServiceRequest(host, OpReadFirst, kFileList, record.data(), &length, key, 0);
  for (; result == 1 && !failed;
       length = kFileRecordSize,
       result = ServiceRequest(host, OpReadNext, kFileList, record.data(), &length, key, 0)) {
    unsigned library = record[kFileLibrary];
    if (library >= kLibraryCount || ((libraries >> library) & 1) == 0) continue;
    if (DecodeFixed16(&record[kFileDate]) < since) continue;
    ++count;
    if (!out) {
      out = door.dos().Open("NEWFILES.DAT", "w");
      if (!out) {
        PrintText(host, "Cannot create NEWFILES.DAT, the list of new files is skipped\r");
        failed = true;
        break;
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
      if (*c == '\r') *c = '\n';
    }
    std::fputs(description.data(), out);
    std::fputs("\n\n", out);
  }
  PrintFormatted(host, "%d new files found.\r", failed ? 0 : count);
  if (out) {
    if (std::fclose(out) != 0) {
      door.dos().Remove("NEWFILES.DAT");
      PrintText(host, "Cannot write NEWFILES.DAT, the list of new files is skipped\r");
      return;
    }
    AddPacketMember(door, "newfiles.dat", 0);
  }
}

}  // namespace qwk
