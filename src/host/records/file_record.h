// The host's file record: one file of a file library.
//
// File record - record file 1, 8316 bytes, in the order added:
//      0     1  library number, from 0
//      2    14  file name, NUL-terminated
//     16     4  size in bytes
//     52     2  date added (day number)
//     66  8250  description, NUL-terminated, lines ending in CR
// The other bytes are zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qwk {

constexpr uint16_t kFileRecordSize = 8316;
constexpr uint32_t kFileLibrary = 0, kFileName = 2, kFileSize = 16, kFileDate = 52, kFileDescription = 66;
constexpr uint32_t kFileNameWidth = 14, kFileDescriptionWidth = kFileRecordSize - kFileDescription;

struct FileRecord {
  uint8_t library = 0;
  std::string name;
  uint32_t size = 0;
  uint16_t date = 0;
  std::string description;  // lines end in CR
};

std::vector<uint8_t> EncodeFileRecord(const FileRecord& f);
FileRecord DecodeFileRecord(const uint8_t* record /*kFileRecordSize bytes*/);

}  // namespace qwk
