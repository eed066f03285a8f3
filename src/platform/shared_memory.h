// The board's shared kernel memory: the file BOARD/shared.mem, mapped by
// every line's process, holding the kernel's records in their exact layouts.
//
//   OFFSET                     SIZE              DESCRIPTION
//      0                         8               magic "MIRLOWSM"
//      8                         2               layout version (1)
//     10                         2               number of lines
//     12                        52               reserved, zero
//     64                 lines x 620             caller records (UserRecord)
//     64 + lines x 620   lines x 100             node table
//     ... then           3874                    system record (ConferenceTable at 1954)
//
// Far addresses the kernel hands out for this memory are kSharedBase plus
// the offset into the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel_layouts.h"

namespace qwk {

constexpr uint32_t kSharedHeaderSize = 64;
constexpr uint32_t kSharedBase = 0x00100000;
constexpr int kMaxLines = 64;

constexpr uint32_t SharedUserRecordsOffset() { return kSharedHeaderSize; }
constexpr uint32_t SharedNodeTableOffset(int lines) {
  return kSharedHeaderSize + static_cast<uint32_t>(lines) * kUserRecordSize;
}
constexpr uint32_t SharedSystemRecordOffset(int lines) {
  return SharedNodeTableOffset(lines) + static_cast<uint32_t>(lines) * kNodeEntrySize;
}
constexpr uint32_t SharedMemorySize(int lines) {
  return SharedSystemRecordOffset(lines) + kSystemRecordSize;
}

// A mapping of a board's shared.mem.
class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates a fresh file for `lines` lines (all records zero).
  static bool Create(const std::string& path, int lines, std::string* error);
  // Maps an existing file; false (with a reason) when it is missing or damaged.
  bool Open(const std::string& path, std::string* error);

  int lines() const { return lines_; }
  uint8_t* data() { return data_; }
  uint32_t size() const { return size_; }
  uint8_t* UserRecord(int line) { return data_ + SharedUserRecordsOffset() + line * kUserRecordSize; }
  uint8_t* NodeEntry(int line) { return data_ + SharedNodeTableOffset(lines_) + line * kNodeEntrySize; }
  uint8_t* SystemRecord() { return data_ + SharedSystemRecordOffset(lines_); }

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  int lines_ = 0;
};

}  // namespace qwk
