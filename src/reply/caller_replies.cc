// The caller's own folder of reply files not yet delivered (see
// caller_replies.h).
#include "reply/caller_replies.h"

#include <algorithm>
#include <cstring>

#include "platform/whole_file.h"
#include "reply/delivery_progress.h"
#include "support/le.h"
#include "support/checksum.h"
#include "support/text.h"

namespace qwk {

namespace {

// Folders tried for one name when earlier ones belong to other names: a
// checksum shared by this many names on one board is not to be expected.
constexpr uint32_t kFolderProbes = 64;
// Names tried past the end of the queue as listed.
constexpr uint32_t kQueueTries = 1000;
// Longer than any caller name the host keeps.
constexpr size_t kOwnerNameMax = 64;

std::string ReadOwner(Dos& dos, const std::string& path) {
  FILE* f = nullptr;
  if (!dos.Open(DosName(path), "rb", &f).ok()) return {};
  char name[kOwnerNameMax + 1] = {};
  size_t n = std::fread(name, 1, kOwnerNameMax, f);
  std::fclose(f);
  return std::string(name, n);
}

bool WriteOwner(Dos& dos, const std::string& path, const std::string& name) {
  FILE* f = nullptr;
  if (!dos.Open(DosName(path), "wb", &f).ok()) return false;
  bool written = std::fwrite(name.data(), 1, name.size(), f) == name.size();
  return std::fclose(f) == 0 && written;
}

// "NNNNNNNN.msg" -> NNNNNNNN; false for any other name.
bool ParseQueueName(const std::string& name, uint32_t* number) {
  if (name.size() != 12 || !EqualNoCase(name.substr(8).c_str(), ".msg")) return false;
  uint32_t n = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  *number = n;
  return true;
}

std::string QueueName(const std::string& directory, uint32_t number) {
  return StringPrintf("%s\\%08u.msg", directory.c_str(), static_cast<unsigned>(number));
}

}  // namespace

CallerReplies::~CallerReplies() {
  if (lock_) std::fclose(lock_);
}

CallerReplies::OpenResult CallerReplies::Open(const char* callerName) {
  std::string name = callerName;
  std::string upper = name;
  for (char& c : upper) c = AsciiUpper(c);
  if (!dos_.MakeDirectory(DosName(kKeptDirectory)).ok()) return OpenResult::Failed;
  uint32_t hash = Checksum(upper);
  for (uint32_t probe = 0; probe < kFolderProbes; ++probe) {
    std::string folder = StringPrintf("%s\\%08X", kKeptDirectory, static_cast<unsigned>(hash + probe));
    std::string owner = folder + "\\owner";
    bool made = false;
    if (dos_.IsDirectory(DosName(folder), &made).ok() && made) {
      std::string found = ReadOwner(dos_, owner);
      // A folder whose owner file was never written (a door cut off as it
      // made the folder) is taken by the name it was made for: the next.
      if (!found.empty() && !EqualNoCase(found.c_str(), name.c_str())) continue;
      if (found.empty() && !WriteOwner(dos_, owner, name)) return OpenResult::Failed;
    } else {
      if (!dos_.MakeDirectory(DosName(folder)).ok() || !WriteOwner(dos_, owner, name)) return OpenResult::Failed;
    }
    std::string lock = folder + "\\lock";
    Status locked = dos_.Open(DosName(lock), "ab", DosShare::DenyReadWrite, &lock_);
    if (!locked.ok()) return locked.IsAccessDenied() ? OpenResult::Busy : OpenResult::Failed;
    folder_ = folder;
    return OpenResult::Ok;
  }
  return OpenResult::Failed;
}

std::vector<uint32_t> QueueNumbers(Dos& dos, const std::string& dosDirectory) {
  std::vector<uint32_t> numbers;
  std::string pattern = dosDirectory + "\\*.msg";
  for (const DosDirEntry& e : dos.Find(DosName(pattern))) {
    uint32_t n = 0;
    if (!e.directory && ParseQueueName(e.name, &n)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool MoveToQueueEnd(Dos& dos, const char* dosPath, const std::string& dosDirectory, std::string* moved) {
  if (!dos.MakeDirectory(DosName(dosDirectory)).ok()) return false;
  std::vector<uint32_t> numbers = QueueNumbers(dos, dosDirectory);
  uint32_t next = numbers.empty() ? 1 : numbers.back() + 1;
  // A name is taken only when no file has it: a listing that missed a
  // queued file must not have it replaced.
  for (uint32_t tries = 0; tries < kQueueTries; ++tries, ++next) {
    std::string target = QueueName(dosDirectory, next);
    Status linked = dos.LinkNew(DosName(dosPath), DosName(target));
    if (linked.IsAlreadyExists()) continue;
    if (!linked.ok()) return false;
    dos.Remove(DosName(dosPath)).IgnoreError();
    *moved = target;
    return true;
  }
  return false;
}

std::vector<std::string> CallerReplies::Queue() {
  std::vector<std::string> queue;
  for (uint32_t n : QueueNumbers(dos_, folder_)) queue.push_back(QueueName(folder_, n));
  return queue;
}

CallerReplies::Intake CallerReplies::Enqueue(const char* dosPath, std::string* queued) {
  // Told apart by their bytes, read whole: a read that fails part way would
  // make the same file look new, and it would be delivered twice.
  std::string bytes;
  if (!ReadWholeFile(dos_, DosName(dosPath), &bytes).ok()) return Intake::Failed;
  uint32_t size = static_cast<uint32_t>(bytes.size()), checksum = Checksum(bytes);
  for (const std::string& kept : Queue()) {
    std::string keptBytes;
    if (!ReadWholeFile(dos_, DosName(kept), &keptBytes).ok()) return Intake::Failed;
    if (keptBytes == bytes) {
      dos_.Remove(DosName(dosPath)).IgnoreError();
      *queued = kept;
      return Intake::AlreadyQueued;
    }
  }
  std::string delivered;
  if (!Delivered(&delivered)) return Intake::Failed;
  for (size_t at = 0; at + 8 <= delivered.size(); at += 8) {
    const auto* entry = reinterpret_cast<const uint8_t*>(delivered.data() + at);
    if (DecodeFixed32(entry) == size && DecodeFixed32(entry + 4) == checksum) {
      dos_.Remove(DosName(dosPath)).IgnoreError();
      return Intake::DeliveredBefore;
    }
  }
  return MoveToQueueEnd(dos_, dosPath, folder_, queued) ? Intake::Queued : Intake::Failed;
}

bool CallerReplies::Delivered(std::string* bytes) {
  std::string path = folder_ + "\\delivered";
  bytes->clear();
  FILE* f = nullptr;
  Status opened = dos_.Open(DosName(path), "rb", &f);
  if (!opened.ok()) return opened.IsNotFound();  // none delivered yet
  char buffer[8 * kRememberedFiles];
  size_t got = std::fread(buffer, 1, sizeof(buffer), f);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  bytes->assign(buffer, got - got % 8);
  return ok;
}

void CallerReplies::RememberDelivered(uint32_t size, uint32_t checksum) {
  std::string bytes;
  if (!Delivered(&bytes)) bytes.clear();
  uint8_t entry[8];
  EncodeFixed32(entry, size);
  EncodeFixed32(entry + 4, checksum);
  bytes.append(reinterpret_cast<const char*>(entry), sizeof(entry));
  if (bytes.size() > 8 * kRememberedFiles) bytes.erase(0, bytes.size() - 8 * kRememberedFiles);
  std::string path = folder_ + "\\delivered";
  // Not stored, it is only not remembered: the old list stays whole.
  WriteWholeFile(dos_, DosName(path), bytes).IgnoreError();
}

std::string CallerReplies::ProgressPath(const std::string& queued) {
  std::string path = queued;
  if (path.size() >= 4) path.replace(path.size() - 4, 4, ".pos");
  return path;
}

}  // namespace qwk
