// The pkzip stand-in's archive writer (see zip_writer.h).
#include "tools/zip_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "support/le.h"

namespace qwk::tools {

namespace {

// Packs whole files into a ZIP archive that appears under its final name only once complete.
// WriteZip maps each input, has DeflateInBlocks compress it, and sends header, name and data
// through an Output that counts the bytes passed. Those counts become the offsets in the central
// directory, so each member's Written record is kept until the members are out. Within a member,
// threads share a counter of blocks and fill separate results, which are joined in order after all
// threads have ended.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr size_t kLocalHeaderSize = 4 + 2 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2;
constexpr size_t kCentralHeaderSize = 4 + 2 + 2 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 2 + 2 + 2 + 4 + 4;
constexpr size_t kEndRecordSize = 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kMadeBy = (3 << 8) | 20;  // Unix, 2.0
// The upper 16 bits hold the Unix mode, which readers interpret that way because kMadeBy names
// Unix: octal 0100644 is 81A4h, giving 81A40000h.
constexpr uint32_t kExternalAttributes = 0100644u << 16;
constexpr uint16_t kMethodDeflated = 8;
// What one deflate block may refer back to: the window primed from the
// block before.
constexpr size_t kWindow = 32 * 1024;
// Past these the plain ZIP fields overflow (no ZIP64 here).
constexpr uint64_t kMaxZipSize = 0xFFFFFFFFull;
// The end record holds the entry count in 16 bits.
constexpr size_t kMaxEntries = 0xFFFF;

// DOS time and date of a file stamp, in local time (1980 at the earliest).
void DosStamp(time_t stamp, uint16_t* time, uint16_t* date) {
  struct tm t {};
  localtime_r(&stamp, &t);
  // tm_year counts from 1900, and the DOS year field from 1980 with no sign, so an earlier year
  // would go negative in the packing below.
  if (t.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;  // 1 January 1980
    return;
  }
  *time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  *date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// One block's deflate output and the CRC of its bytes.
struct Block {
  std::vector<uint8_t> out;
  uint32_t crc = 0;
  // Stays false on every early return of DeflateBlock; only a block that ran to its end sets it.
  bool ok = false;
};

// Deflates block `index` of the data with the stream `z` (reset for it).
void DeflateBlock(z_stream& z, const uint8_t* data, size_t size, size_t blockSize, size_t index, Block* block) {
  size_t at = index * blockSize;
  size_t n = std::min(blockSize, size - at);
  // With empty data both sides are 0, so the single empty block counts as last and still yields a
  // finished stream.
  bool last = at + n == size;
  block->crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data + at, static_cast<uInt>(n)));
  if (deflateReset(&z) != Z_OK) return;
  if (at > 0) {
    // The dictionary comes from the input, not from the previous block's output, so blocks can be
    // deflated in any order. With blocks shorter than the window, the early ones have less than 32
    // KB before them.
    size_t primed = std::min(kWindow, at);
    if (deflateSetDictionary(&z, data + at - primed, static_cast<uInt>(primed)) != Z_OK) return;
  }
  // The extra 16 bytes leave room for the sync flush marker on top of deflateBound's estimate, so
  // one deflate call is enough.
  block->out.resize(deflateBound(&z, static_cast<uLong>(n)) + 16);
  z.next_in = const_cast<Bytef*>(data + at);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = block->out.data();
  z.avail_out = static_cast<uInt>(block->out.size());
  int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((last && rc != Z_STREAM_END) || (!last && (rc != Z_OK || z.avail_in != 0))) return;
  block->out.resize(block->out.size() - z.avail_out);
  block->ok = true;
}

// Reads a whole file through a private mapping (an empty file maps
// nothing): its bytes stay valid until Unmap.
struct MappedFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  time_t modified = 0;
  bool Map(const std::string& path, std::string* why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *why = std::strerror(errno);
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      *why = "not a regular file";
      close(fd);
      return false;
    }
    size = static_cast<size_t>(st.st_size);
    modified = st.st_mtime;
    // mmap refuses a length of zero, so an empty file leaves data null with size 0.
    if (size > 0) {
      void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) {
        *why = std::strerror(errno);
        close(fd);
        return false;
      }
      data = static_cast<const uint8_t*>(p);
    }
    // The mapping outlives the descriptor.
    close(fd);
    return true;
  }
  ~MappedFile() {
    if (data) munmap(const_cast<uint8_t*>(data), size);
  }
};

// The archive's bytes on their way to the temporary file.
class Output {
 public:
  explicit Output(FILE* f) : f_(f) {}
  void Put(const void* bytes, size_t n) {
    if (!failed_ && n > 0 && std::fwrite(bytes, 1, n, f_) != n) {
      failed_ = true;
      // Keeps the errno of the first failed write, since later calls may overwrite it. After that
      // Put writes nothing more, though offset_ goes on counting.
      error_ = errno;
    }
    offset_ += n;
  }
  uint64_t offset() const { return offset_; }
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  FILE* f_;
  uint64_t offset_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// What the central directory needs of a member once its data is written. The offset stays 64 bits
// wide here and is narrowed only when encoded.
struct Written {
  ZipEntry entry;
  uint16_t method, time, date;
  uint32_t crc;
  uint64_t offset;
};

// The fields the local header and the central entry share, from the
// version needed on (26 bytes).
void PutCommonFields(uint8_t* p, const Written& w) {
  EncodeFixed16(p + 0, kVersionNeeded);
  EncodeFixed16(p + 2, 0);  // flags
  EncodeFixed16(p + 4, w.method);
  EncodeFixed16(p + 6, w.time);
  EncodeFixed16(p + 8, w.date);
  EncodeFixed32(p + 10, w.crc);
  EncodeFixed32(p + 14, static_cast<uint32_t>(w.entry.compressedSize));
  EncodeFixed32(p + 18, static_cast<uint32_t>(w.entry.size));
  EncodeFixed16(p + 22, static_cast<uint16_t>(w.entry.name.size()));
  EncodeFixed16(p + 24, 0);  // extra field
}

}  // namespace

bool DeflateInBlocks(const uint8_t* data, size_t size, int level, size_t blockSize, unsigned threads,
                     std::vector<uint8_t>* out, uint32_t* crc) {
  // Rounds up: 300000 bytes in blocks of 131072 make 3, the last of 37856 bytes. Empty input still
  // gets one block, because a deflate stream needs an end.
  size_t count = size == 0 ? 1 : (size + blockSize - 1) / blockSize;
  std::vector<Block> blocks(count);
  std::atomic<size_t> next{0};
  auto work = [&] {
    z_stream z{};
    // Negative window bits give raw deflate, without the zlib header and trailer that ZIP members
    // don't carry. A worker whose init fails takes no index, so the others do its share; if none
    // succeeds, the blocks stay not ok.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // The atomic counter hands each index to one worker, and the vector is never resized
    // meanwhile, so the blocks need no lock.
    for (size_t i = next++; i < count; i = next++) DeflateBlock(z, data, size, blockSize, i, &blocks[i]);
    deflateEnd(&z);
  };
  unsigned n = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), count));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
  // The calling thread is one of the n workers, hence the pool starts at 1.
  work();
  for (std::thread& t : pool) t.join();

  uint32_t whole = static_cast<uint32_t>(crc32(0, nullptr, 0));
  size_t total = 0;
  for (const Block& b : blocks) {
    // All blocks are checked before anything is appended, so a failure leaves *out as it was.
    if (!b.ok) return false;
    total += b.out.size();
  }
  out->reserve(out->size() + total);
  for (size_t i = 0; i < count; ++i) {
    size_t at = i * blockSize;
    size_t bytes = size == 0 ? 0 : std::min(blockSize, size - at);
    // Combining needs the length of the second part and must follow block order.
    whole = static_cast<uint32_t>(crc32_combine(whole, blocks[i].crc, static_cast<z_off_t>(bytes)));
    out->insert(out->end(), blocks[i].out.begin(), blocks[i].out.end());
  }
  *crc = whole;
  return true;
}

bool WriteZip(const std::string& path, const std::string& shown, const std::vector<ZipInput>& inputs,
              const std::function<void()>& created, std::vector<ZipEntry>* entries, std::string* error) {
  entries->clear();
  const std::string cantWrite = "can't write " + shown + ": ";
  if (inputs.size() > kMaxEntries) {
    *error = cantWrite + "too many members";
    return false;
  }
  // Beside the target, so that the rename stays within one file system and replaces the name in
  // one step.
  std::string temporary = path + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "can't create " + shown + ": " + std::strerror(errno);
    return false;
  }
  // The mode a new file gets (mkostemp makes it 0600).
  mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
  // archive mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    *error = "can't create " + shown + ": " + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  // Usable only while f is open: the failures of fclose and rename below clean up themselves.
  auto fail = [&](const std::string& why) {
    std::fclose(f);
    unlink(temporary.c_str());
    *error = why;
    entries->clear();
    return false;
  };

  if (created) created();
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  Output out(f);
  std::vector<Written> written;
  std::vector<uint8_t> deflated;
  for (const ZipInput& input : inputs) {
    MappedFile file;
    std::string why;
    if (!file.Map(input.path, &why)) return fail(cantWrite + "can't read " + input.name + ": " + why);
    Written w;
    w.entry.name = input.name;
    w.entry.size = file.size;
    w.offset = out.offset();
    DosStamp(file.modified, &w.time, &w.date);
    deflated.clear();
    if (!DeflateInBlocks(file.data, file.size, kZipDeflateLevel, kZipBlockSize, threads, &deflated, &w.crc)) {
      return fail(cantWrite + "deflate failed on " + input.name);
    }
    // Every member deflated, a tiny one too, as the packer always did (and
    // as its report says).
    w.method = kMethodDeflated;
    const uint8_t* data = deflated.data();
    w.entry.compressedSize = deflated.size();
    if (w.entry.size > kMaxZipSize || out.offset() + w.entry.compressedSize > kMaxZipSize) {
      return fail(cantWrite + input.name + " is too large for a ZIP archive");
    }
    uint8_t header[kLocalHeaderSize];
    EncodeFixed32(header, kLocalSignature);
    PutCommonFields(header + 4, w);
    out.Put(header, sizeof(header));
    out.Put(w.entry.name.data(), w.entry.name.size());
    out.Put(data, w.entry.compressedSize);
    written.push_back(w);
    // No use packing further; the write error is reported after the final flush check.
    if (out.failed()) break;
  }

  uint64_t directoryAt = out.offset();
  for (const Written& w : written) {
    uint8_t entry[kCentralHeaderSize];
    EncodeFixed32(entry, kCentralSignature);
    EncodeFixed16(entry + 4, kMadeBy);
    PutCommonFields(entry + 6, w);
    EncodeFixed16(entry + 32, 0);  // comment
    EncodeFixed16(entry + 34, 0);  // disk
    EncodeFixed16(entry + 36, 0);  // internal attributes
    EncodeFixed32(entry + 38, kExternalAttributes);
    EncodeFixed32(entry + 42, static_cast<uint32_t>(w.offset));
    out.Put(entry, sizeof(entry));
    out.Put(w.entry.name.data(), w.entry.name.size());
  }
  uint64_t directorySize = out.offset() - directoryAt;
  // Headers and directory count too. Every offset and size stored lies below this total, so
  // passing here means none was cut to 32 bits.
  if (out.offset() > kMaxZipSize) return fail(cantWrite + "too large for a ZIP archive");
  uint8_t end[kEndRecordSize];
  EncodeFixed32(end, kEndSignature);
  EncodeFixed16(end + 4, 0);
  EncodeFixed16(end + 6, 0);
  EncodeFixed16(end + 8, static_cast<uint16_t>(written.size()));
  EncodeFixed16(end + 10, static_cast<uint16_t>(written.size()));
  EncodeFixed32(end + 12, static_cast<uint32_t>(directorySize));
  EncodeFixed32(end + 16, static_cast<uint32_t>(directoryAt));
  EncodeFixed16(end + 20, 0);
  out.Put(end, sizeof(end));

  bool failed = out.failed();
  int saved = out.error();
  if (!failed && std::fflush(f) != 0) {
    failed = true;
    saved = errno;
  }
  if (failed) return fail(cantWrite + std::strerror(saved));
  // fclose releases f even when it fails, so it must not be closed again.
  if (std::fclose(f) != 0) {
    saved = errno;
    unlink(temporary.c_str());
    *error = cantWrite + std::strerror(saved);
    entries->clear();
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(temporary.c_str());
    *error = cantWrite + std::strerror(saved);
    entries->clear();
    return false;
  }
  // Filled only after the rename, so entries are never reported for an archive that isn't in
  // place.
  for (const Written& w : written) entries->push_back(w.entry);
  return true;
}

}  // namespace qwk::tools
