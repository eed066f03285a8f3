// Flag files (see flag_file.h).
#include "platform/flag_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qwk {

namespace {

uint64_t FileIdOf(const struct stat& st) {
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FlagClaim ClaimFlagFile(const std::string& path, const std::string& owner, uint64_t* fileId) {
  // Written whole under a name of its own beside the flag, then linked to
  // the flag's name, which link() gives only when no file has it: no one
  // ever sees our flag empty, and two claimants never both take it.
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return FlagClaim::Failed;
  struct stat st;
  bool written = WriteAll(fd, owner) && fstat(fd, &st) == 0;
  close(fd);
  FlagClaim claim = FlagClaim::Failed;
  if (written) {
    if (link(temporary.c_str(), path.c_str()) == 0) {
      *fileId = FileIdOf(st);
      claim = FlagClaim::Taken;
    } else if (errno == EEXIST) {
      claim = FlagClaim::Held;
    }
  }
  unlink(temporary.c_str());
  return claim;
}

bool ReadFlagFile(const std::string& path, std::string* owner, uint64_t* fileId) {
  owner->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Not there, or a name we cannot open (a link, say): it exists all the
    // same, and the tosser takes it for its flag.
    struct stat named;
    if (lstat(path.c_str(), &named) != 0) return false;
    *fileId = FileIdOf(named);
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) *fileId = FileIdOf(st);
  // An owner line is short; anything longer is not ours.
  char buffer[128];
  ssize_t n = S_ISREG(st.st_mode) ? read(fd, buffer, sizeof(buffer)) : 0;
  if (n > 0) owner->assign(buffer, static_cast<size_t>(n));
  close(fd);
  return true;
}

bool RemoveFlagFileIfUnchanged(const std::string& path, uint64_t fileId, const std::string& owner) {
  std::string now;
  uint64_t id = 0;
  if (!ReadFlagFile(path, &now, &id) || id != fileId || now != owner) return false;
  return unlink(path.c_str()) == 0;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

bool ProcessRuns(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace qwk
