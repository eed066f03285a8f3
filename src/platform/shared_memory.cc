/*
 * Creates and maps the file in which a board's line processes share the kernel's records. Create
 * writes a header followed by zeroed records; Open checks that header and the exact file size
 * before it maps anything, and the destructor unmaps. Both return false with the reason in *error,
 * and the record accessors need a successful Open first.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/le.h"

namespace qwk {

namespace {
constexpr char kMagic[8] = {'M', 'I', 'R', 'L', 'O', 'W', 'S', 'M'};
}

SharedMemory::~SharedMemory() {
  if (data_) munmap(data_, size_);
}

bool SharedMemory::Create(const std::string& path, int lines, std::string* error) {
  if (lines < 1 || lines > kMaxLines) {
    *error = "the number of lines must be 1 to " + std::to_string(kMaxLines);
    return false;
  }
  std::vector<uint8_t> image(SharedMemorySize(lines), 0);
  std::memcpy(image.data(), kMagic, sizeof(kMagic));
  EncodeFixed16(&image[8], 1);
  EncodeFixed16(&image[10], static_cast<uint16_t>(lines));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // A short write counts as failure too; Open would refuse the partial file by its size.
  bool ok = write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  close(fd);
  if (!ok) *error = "cannot write " + path;
  return ok;
}

bool SharedMemory::Open(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  uint8_t header[kSharedHeaderSize];
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSharedHeaderSize) ||
      pread(fd, header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) ||
      std::memcmp(header, kMagic, sizeof(kMagic)) != 0) {
    close(fd);
    *error = path + " is not a board's shared memory file";
    return false;
  }
  int lines = DecodeFixed16(header + 10);
  // The size must match exactly: one line needs 64 + 620 + 100 + 3874 = 4658 bytes.
  if (lines < 1 || lines > kMaxLines || st.st_size != static_cast<off_t>(SharedMemorySize(lines))) {
    close(fd);
    *error = path + " is damaged (wrong size for its line count)";
    return false;
  }
  // MAP_SHARED makes stores visible to the other lines' processes; the mapping outlives the
  // descriptor closed next.
  void* p = mmap(nullptr, SharedMemorySize(lines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    *error = "cannot map " + path + ": " + std::strerror(errno);
    return false;
  }
  // Set only after every check, so a failed first Open leaves data_ null and nothing to unmap.
  data_ = static_cast<uint8_t*>(p);
  size_ = SharedMemorySize(lines);
  lines_ = lines;
  return true;
}

}  // namespace qwk
