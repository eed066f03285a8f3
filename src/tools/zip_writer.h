// The pkzip stand-in's archive writer: a ZIP archive of whole files, each
// deflated as one standard deflate stream, a large one in blocks compressed
// at once on the machine's cores. As pigz does it: every block after the
// first is primed with the 32 KB before it (so it finds the matches a
// single stream would), and every block but the last ends with a sync
// flush (an empty stored block), so that the blocks' output laid end to end
// is one stream that any inflater reads; the blocks' CRCs are combined.
//
// The archive is written to a temporary file beside it and renamed into
// place once complete: it is there whole or not at all.
//
// Layout (all fields little-endian), for each member, in order:
//   local header     30 bytes + name: signature 04034B50h, version needed
//                    (20), flags (0), method (8, deflated), DOS time,
//                    DOS date, CRC-32, compressed size, size, name length,
//                    extra length (0)
//   data             the deflate stream
// then the central directory, one entry a member (46 bytes + name:
// signature 02014B50h, made by (Unix, 2.0), the local header's fields from
// version needed on, comment length 0, disk 0, internal attributes 0,
// external attributes (mode 0644), the local header's offset), and the end
// record (22 bytes: signature 06054B50h, disks 0, the entry count twice,
// the directory's size and offset, comment length 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qwk::tools {

// One member: the name stored and the file it is made of.
struct ZipInput {
  std::string name;
  std::string path;
};

// What went into the archive for a member.
struct ZipEntry {
  std::string name;
  uint64_t size = 0;
  uint64_t compressedSize = 0;
};

// The deflate level: zip's own -6, the usual trade of size for time.
constexpr int kZipDeflateLevel = 6;
// The blocks of a large member, as pigz makes them: a member of at most one
// block is one stream made at once.
constexpr size_t kZipBlockSize = 128 * 1024;

// Deflates `size` bytes into one raw deflate stream (appended to *out),
// in blocks of `blockSize` compressed by up to `threads` threads at once.
// *crc receives the CRC-32 of the bytes. False when zlib fails.
bool DeflateInBlocks(const uint8_t* data, size_t size, int level, size_t blockSize, unsigned threads,
                     std::vector<uint8_t>* out, uint32_t* crc);

// Writes `inputs` into the archive at `path` (called `shown` in what it
// says). On failure returns false with *error saying why ("can't create
// SHOWN: ...", "can't write SHOWN: ...") and leaves no archive and no
// temporary file. *entries receives what went in, in order. `created` is
// called once the (temporary) archive file is made, before anything is
// packed.
bool WriteZip(const std::string& path, const std::string& shown, const std::vector<ZipInput>& inputs,
              const std::function<void()>& created, std::vector<ZipEntry>* entries, std::string* error);

}  // namespace qwk::tools
