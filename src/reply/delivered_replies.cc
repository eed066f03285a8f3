// The replies a caller has delivered (see delivered_replies.h).
#include "reply/delivered_replies.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/whole_file.h"
#include "support/le.h"

namespace qwk {

namespace {

constexpr size_t kEntrySize = 8 + 8 + 4 + 4;

// Whether the open file `fd` has lost its last name. Only its link count
// is asked for: a look at its times would have the next append write them
// in full (the file system then keeps fine-grained times for a file whose
// times were read), which costs more than the append itself.
bool NoLongerNamed(int fd) {
  struct statx links;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_NLINK, &links) == 0 && (links.stx_mask & STATX_NLINK) != 0) {
    return links.stx_nlink == 0;
  }
  struct stat held;
  return fstat(fd, &held) == 0 && held.st_nlink == 0;
}

}  // namespace

std::string DeliveredReplies::Encode(const Entry& e) {
  uint8_t b[kEntrySize];
  EncodeFixed64(b, e.digest);
  EncodeFixed64(b + 8, static_cast<uint64_t>(e.when));
  EncodeFixed32(b + 16, static_cast<uint32_t>(e.packet >> 32));
  EncodeFixed32(b + 20, static_cast<uint32_t>(e.packet));
  return std::string(reinterpret_cast<char*>(b), sizeof(b));
}

DeliveredReplies::DeliveredReplies(Dos& dos, std::string dosPath, int64_t now, int days)
    : dos_(dos), path_(std::move(dosPath)), keep_(days > 0) {
  std::string bytes;
  if (!ReadWholeFile(dos_, DosName(path_), &bytes).ok()) bytes.clear();
  const int64_t since = now - static_cast<int64_t>(days) * 86400;
  bool dropped = bytes.size() % kEntrySize != 0;  // a damaged end goes
  std::string kept;
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    Entry e{DecodeFixed64(p), static_cast<int64_t>(DecodeFixed64(p + 8)),
            PacketId(DecodeFixed32(p + 16), DecodeFixed32(p + 20))};
    if (!keep_ || e.when < since) {
      dropped = true;
      continue;
    }
    entries_.emplace(e.digest, e);
    kept += Encode(e);
  }
  if (!dropped) return;
  if (kept.empty()) {
    dos_.Remove(DosName(path_)).IgnoreError();
    return;
  }
  // Not rewritten, the old file stays: what is dropped is dropped again next time.
  WriteWholeFile(dos_, DosName(path_), kept).IgnoreError();
}

bool DeliveredReplies::Delivered(uint64_t digest, uint64_t packet, int64_t* when) const {
  auto [begin, end] = entries_.equal_range(digest);
  for (auto it = begin; it != end; ++it) {
    if (it->second.packet != packet) {
      *when = it->second.when;
      return true;
    }
  }
  return false;
}

void DeliveredReplies::Remember(uint64_t digest, uint64_t packet, int64_t when) {
  if (!keep_) return;
  unwritten_.push_back(Entry{digest, when, packet});
}

DeliveredReplies::~DeliveredReplies() { CloseFile(); }

void DeliveredReplies::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool DeliveredReplies::Append(const std::string& bytes) {
  if (!file_) {
    if (!dos_.Open(DosName(path_), "ab", &file_).ok()) return false;
    // Unbuffered: each Write goes to the file at once, as one append, and
    // nothing is left in the stream to be written again after a failure.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    CloseFile();
    return false;
  }
  return true;
}

void DeliveredReplies::Write() {
  if (unwritten_.empty()) return;
  std::string bytes;
  for (const Entry& e : unwritten_) {
    entries_.emplace(e.digest, e);
    bytes += Encode(e);
  }
  unwritten_.clear();
  if (!Append(bytes)) return;
  // The caller's other line may have replaced the file meanwhile (it drops
  // what has passed its time by writing the file anew) or removed it: what
  // went to the file no longer named goes again, to the one that is.
  int fd = fileno(file_);
  if (fd >= 0 && NoLongerNamed(fd)) {
    CloseFile();
    Append(bytes);
  }
}

}  // namespace qwk
