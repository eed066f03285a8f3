// POSIX implementation of the DOS file layer (see dos.h).
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "support/text.h"

namespace qwk {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// What the file layer was doing when a system call failed: the same errno
// tells the door different things at each.
enum class Call {
  kOpen,             // Dos::Open of a file, its lock or its truncation
  kOpenInDirectory,  // DosDirectory::Open of a file, and its lock
  kLook,             // a stat of a name, a removal, a rename
  kOpenDirectory,    // the open or the listing of a directory
  kLock,             // the lock of a directory's file, taken without waiting
  kLink,             // a new name that never replaces a file
  kCreate,           // a new file or directory
};

// The one mapping from a failed system call's errno to the file layer's
// result; `name` names the file in the reason.
Status FromErrno(Call call, int error, const std::string& name) {
  std::string reason = name + ": " + std::strerror(error);
  // The system's refusal of a file is told as a lock held elsewhere (what
  // the door's retry loops wait on), as DOS told both.
  bool denied = error == EACCES || error == EPERM;
  // O_NOFOLLOW's link, a FIFO without a writer, a directory.
  bool notAFile = error == ELOOP || error == ENXIO || error == EISDIR;
  bool absent = error == ENOENT || error == ENOTDIR;
  switch (call) {
    case Call::kOpen:
      // Every other failure of an open counts as no file there, the way
      // DOS's open reported it.
      if (denied) return Status::AccessDenied(reason);
      if (notAFile) return Status::NotAFile(reason);
      return Status::NotFound(reason);
    case Call::kOpenInDirectory:
      if (absent) return Status::NotFound(reason);
      if (notAFile) return Status::NotAFile(reason);
      if (denied) return Status::AccessDenied(reason);
      return Status::IOError(reason);
    case Call::kLook:
      // Only these say that nothing is under the name; any other error (a
      // failing disk, no permission) leaves it unknown.
      if (absent || error == ENAMETOOLONG || error == ELOOP) return Status::NotFound(reason);
      return Status::IOError(reason);
    case Call::kOpenDirectory:
      if (absent) return Status::NotFound(reason);
      return Status::IOError(reason);
    case Call::kLock:
      if (error == EWOULDBLOCK) return Status::AccessDenied(name + ": locked by another task");
      return Status::IOError(reason);
    case Call::kLink:
      if (error == EEXIST) return Status::AlreadyExists(reason);
      return Status::NotFound(reason);
    case Call::kCreate:
      return Status::IOError(reason);
  }
  return Status::IOError(reason);
}


// Text-mode stream: "\n" written as CR LF; CR LF read as "\n", Ctrl-Z ends
// the file. Built on fopencookie so the door uses ordinary stdio calls.
struct TextCookie {
  int fd;
  bool ended = false;     // Ctrl-Z seen
  bool pendingCr = false; // a CR read at the end of the last chunk
};

ssize_t TextRead(void* cookie, char* buf, size_t size) {
  auto* c = static_cast<TextCookie*>(cookie);
  size_t out = 0;
  char raw[4096];
  while (out == 0 && !c->ended) {
    size_t want = size < sizeof(raw) ? size : sizeof(raw);
    ssize_t n = read(c->fd, raw, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {
      if (c->pendingCr) {
        buf[out++] = '\r';
        c->pendingCr = false;
      }
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      char ch = raw[i];
      if (c->pendingCr) {
        c->pendingCr = false;
        if (ch == '\n') {
          buf[out++] = '\n';
          continue;
        }
        buf[out++] = '\r';
      }
      if (ch == 0x1A) {
        c->ended = true;
        break;
      }
      if (ch == '\r') {
        c->pendingCr = true;
        continue;
      }
      buf[out++] = ch;
    }
    // out <= n <= size because every output byte consumes an input byte,
    // except a pending CR emitted before its successor, which replaces it.
  }
  return static_cast<ssize_t>(out);
}

ssize_t WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t TextWrite(void* cookie, const char* buf, size_t size) {
  auto* c = static_cast<TextCookie*>(cookie);
  std::string out;
  out.reserve(size + size / 16 + 2);
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out.push_back('\r');
    out.push_back(buf[i]);
  }
  if (WriteAll(c->fd, out.data(), out.size()) < 0) return 0;
  return static_cast<ssize_t>(size);
}

int TextClose(void* cookie) {
  auto* c = static_cast<TextCookie*>(cookie);
  int rc = close(c->fd);
  delete c;
  return rc;
}

}  // namespace

template <typename Matcher>
static std::string ResolveWith(const std::string& workingDirectory, const char* dosPath, Matcher match) {
  std::string p(dosPath ? dosPath : "");
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
  }
  std::string base;
  if (!p.empty() && p[0] == '/') {
    base = "";
  } else {
    base = workingDirectory.empty() ? "." : workingDirectory;
  }
  std::string whole = p.empty() ? base : (base.empty() ? p : base + "/" + p);
  if (Exists(whole)) return whole;

  // Component by component, matching letter case against what exists.
  std::string resolved = base;
  bool missing = false;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string component = p.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) {
      if (slash == p.size()) break;
      continue;
    }
    std::string next;
    if (!missing && component != "." && component != "..") {
      std::string exact = resolved + "/" + component;
      if (Exists(exact)) {
        next = component;
      } else {
        next = match(resolved, component);
        if (next.empty()) missing = true;
      }
    } else if (component == "." || component == "..") {
      next = component;
    }
    if (next.empty()) next = AsciiLowerCopy(component);
    resolved += "/" + next;
  }
  if (resolved.empty()) resolved = "/";
  return resolved;
}

std::string FindNameNoCase(const std::string& dir, const std::string& component) {
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, component.c_str())) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool DosNameStaysInside(const DosName& name) {
  const std::string& dosName = name.str();
  // A drive ("C:") names another place, even when followed by a relative name.
  if (dosName.size() >= 2 && dosName[1] == ':') return false;
  if (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/')) return false;
  size_t pos = 0;
  while (pos <= dosName.size()) {
    size_t end = dosName.find_first_of("\\/", pos);
    if (end == std::string::npos) end = dosName.size();
    if (dosName.compare(pos, end - pos, "..") == 0) return false;
    pos = end + 1;
  }
  return true;
}

int DosErrorCode(const Status& status) {
  if (status.ok()) return kDosOk;
  if (status.IsNotFound()) return kDosNotFound;
  if (status.IsAccessDenied()) return kDosAccessDenied;
  if (status.IsAlreadyExists()) return kDosFileExists;
  if (status.IsNotAFile()) return kDosNotAFile;
  return kDosGeneralFailure;
}

LinuxPath ResolveDosPath(const LinuxPath& workingDirectory, const DosName& dosPath) {
  return LinuxPath(ResolveWith(workingDirectory.str(), dosPath.c_str(), FindNameNoCase));
}

namespace {

void AddName(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (n == name) return;
  }
  names.push_back(name);
}

// Counts the forks of this process (in the child), so that a file layer can
// tell it runs in a forked child without asking the system each time.
std::atomic<unsigned> forks{0};
void CountFork() { forks.fetch_add(1, std::memory_order_relaxed); }

unsigned ForkGeneration() {
  static const bool registered = pthread_atfork(nullptr, nullptr, CountFork) == 0;
  (void)registered;
  return forks.load(std::memory_order_relaxed);
}

}  // namespace

DosPathResolver::DosPathResolver() = default;

DosPathResolver::~DosPathResolver() {
  if (inotify_ >= 0) close(inotify_);
}

bool DosPathResolver::Watching() {
  // The queue is made with the first listing, so a file layer that never
  // lists a directory takes none of the system's inotify instances.
  if (!triedWatching_) {
    triedWatching_ = true;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    owner_ = ForkGeneration();
  }
  return inotify_ >= 0 && owner_ == ForkGeneration();
}

void DosPathResolver::TakeChanges() {
  if (!Watching()) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(inotify_, buffer, sizeof(buffer));
    if (n <= 0) return;
    // A read gives every queued event that fits: one that left room for
    // the largest event emptied the queue, and the next read would find
    // nothing.
    bool drained = sizeof(buffer) - static_cast<size_t>(n) >= sizeof(struct inotify_event) + NAME_MAX + 1;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        // Changes were lost: every listing is read again when next used.
        for (auto& [path, listing] : listings_) listing.stale = true;
        continue;
      }
      auto w = watched_.find(e->wd);
      if (w == watched_.end()) continue;
      Listing& listing = listings_[w->second];
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        listing.stale = true;
        if (e->mask & IN_IGNORED) {
          listing.watch = -1;
          watched_.erase(w);
        }
        continue;
      }
      if (e->len == 0) continue;
      std::string name(e->name);
      std::string upper = AsciiUpperCopy(name);
      if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
        auto [form, made] = listing.byUpperName.try_emplace(upper);
        if (made) ++rememberedNames_;
        AddName(form->second, name);
      } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
        auto form = listing.byUpperName.find(upper);
        if (form == listing.byUpperName.end()) continue;
        std::vector<std::string>& names = form->second;
        for (size_t i = 0; i < names.size(); ++i) {
          if (names[i] == name) {
            names.erase(names.begin() + static_cast<long>(i));
            break;
          }
        }
        if (names.empty()) {
          listing.byUpperName.erase(form);
          --rememberedNames_;
        }
      }
    }
    if (drained) return;
  }
}

std::string DosPathResolver::Match(const std::string& dir, const std::string& component,
                                   const struct stat* known) {
  const std::string path = dir.empty() ? "/" : dir;
  struct stat st;
  if (known) {
    st = *known;
  } else if (stat(path.c_str(), &st) != 0) {
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return {};
  TakeChanges();
  int64_t modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  Listing& listing = listings_[path];
  listing.lastUse = ++useClock_;
  bool watched = listing.watch >= 0 && Watching();
  bool current = !listing.stale && listing.inode == static_cast<uint64_t>(st.st_ino) &&
                 (watched || listing.modifiedNs == modifiedNs);
  if (!current) {
    // The watch goes on before the listing is read, so no change made in
    // between is missed (one seen twice changes nothing).
    if (Watching() && listing.watch < 0) {
      int watch = inotify_add_watch(inotify_, path.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR);
      if (watch >= 0) {
        auto taken = watched_.find(watch);
        if (taken == watched_.end() || taken->second == path) {
          watched_[watch] = path;
          listing.watch = watch;
        }
      }
    }
    rememberedNames_ -= listing.byUpperName.size();
    listing.byUpperName.clear();
    listing.modifiedNs = modifiedNs;
    listing.inode = static_cast<uint64_t>(st.st_ino);
    listing.stale = false;
    if (DIR* d = opendir(path.c_str())) {
      while (struct dirent* e = readdir(d)) AddName(listing.byUpperName[AsciiUpperCopy(e->d_name)], e->d_name);
      closedir(d);
    }
    rememberedNames_ += listing.byUpperName.size();
    if (rememberedNames_ > kMaxRememberedNames) Forget(path);
  }
  auto it = listing.byUpperName.find(AsciiUpperCopy(component));
  return it == listing.byUpperName.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string DosPathResolver::NameIn(const std::string& dir, const std::string& component) {
  std::string name;
  if (MatchWatched(dir, component, &name)) return name;
  return Match(dir, component);
}

bool DosPathResolver::MatchWatched(const std::string& dir, const std::string& component, std::string* name) {
  if (!Watching()) return false;
  TakeChanges();
  auto it = listings_.find(dir);
  if (it == listings_.end() || it->second.stale || it->second.watch < 0) return false;
  it->second.lastUse = ++useClock_;
  auto form = it->second.byUpperName.find(AsciiUpperCopy(component));
  *name = form == it->second.byUpperName.end() || form->second.empty() ? std::string() : form->second.front();
  return true;
}

void DosPathResolver::Forget(const std::string& keep) {
  while (rememberedNames_ > kMaxRememberedNames && listings_.size() > 1) {
    auto oldest = listings_.end();
    for (auto it = listings_.begin(); it != listings_.end(); ++it) {
      if (it->first != keep && (oldest == listings_.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
    }
    if (oldest == listings_.end()) return;
    if (oldest->second.watch >= 0) {
      if (Watching()) inotify_rm_watch(inotify_, oldest->second.watch);
      watched_.erase(oldest->second.watch);
    }
    rememberedNames_ -= oldest->second.byUpperName.size();
    listings_.erase(oldest);
  }
}

LinuxPath DosPathResolver::Resolve(const LinuxPath& workingDirectoryPath, const DosName& dosName) {
  const std::string& workingDirectory = workingDirectoryPath.str();
  const char* dosPath = dosName.c_str();
  std::string key(dosPath ? dosPath : "");
  for (char& c : key) c = c == '\\' ? '/' : AsciiUpper(c);
  size_t slash = key.find_last_of('/');
  std::string last = slash == std::string::npos ? key : key.substr(slash + 1);
  if (slash != std::string::npos && !last.empty() && last != "." && last != "..") {
    key.resize(slash);
    key = workingDirectory + '\0' + key;
    auto it = parents_.find(key);
    if (it != parents_.end()) {
      std::string original(dosPath + (std::strlen(dosPath) - last.size()));
      std::string name;
      // A watched directory needs no stat: its watch has told of every
      // change, its own removal or move among them.
      if (MatchWatched(it->second, original, &name)) {
        return LinuxPath(it->second + "/" + (name.empty() ? AsciiLowerCopy(original) : name));
      }
      struct stat st;
      if (stat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        name = Match(it->second, original, &st);
        return LinuxPath(it->second + "/" + (name.empty() ? AsciiLowerCopy(original) : name));
      }
    }
  }
  std::string resolved = ResolveWith(workingDirectory, dosPath,
                                     [this](const std::string& dir, const std::string& c) { return Match(dir, c); });
  if (slash != std::string::npos && !last.empty() && last != "." && last != "..") {
    size_t cut = resolved.find_last_of('/');
    struct stat st;
    if (cut != std::string::npos && cut > 0 && stat(resolved.substr(0, cut).c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      parents_[key] = resolved.substr(0, cut);
    }
  }
  return LinuxPath(resolved);
}

bool DosWildcardMatch(const char* pattern, const char* name) {
  // "*.*" matches every name, with or without an extension, as under DOS.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '?' || (*pattern != '*' && AsciiUpper(*pattern) == AsciiUpper(*name))) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

PosixDos::PosixDos(LinuxPath workingDirectory, Clock* clock)
    : workingDirectory_(std::move(workingDirectory)), clock_(clock ? clock : &systemClock_) {}

LinuxPath PosixDos::HostPath(const DosName& dosPath) {
  return resolver_.Resolve(workingDirectory_, dosPath);
}

Status PosixDos::Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) {
  *file = nullptr;
  std::string path = HostPath(dosPath).str();
  bool plus = std::strchr(mode, '+') != nullptr;
  bool binary = std::strchr(mode, 'b') != nullptr;
  int flags = 0;
  bool truncate = false;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default:
      errno = EINVAL;
      return FromErrno(Call::kOpen, EINVAL, dosPath.str());
  }
  if (std::strchr(mode, 'n') != nullptr) flags |= O_NOFOLLOW;
  // Opened without waiting: a FIFO (or device) put under a file's name
  // would block the open until someone writes to it. Only a regular file is
  // a file; anything else fails as one that is not there.
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return FromErrno(Call::kOpen, errno, dosPath.str());
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    errno = EINVAL;
    return Status::NotAFile(dosPath.str() + ": not a regular file");
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return Status::NotFound(dosPath.str() + ": cannot be made to wait on reads");
  }
  if (share != DosShare::Compatible) {
    int op = (share == DosShare::DenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (flock(fd, op) != 0) {
      int saved = errno;
      close(fd);
      // Whatever kept the lock from being taken, the file is not to be had.
      errno = saved == EWOULDBLOCK ? EACCES : saved;
      return Status::AccessDenied(dosPath.str() + ": locked by another task");
    }
  }
  // Truncate only once the lock is held, so a denied open changes nothing.
  if (truncate && ftruncate(fd, 0) != 0) {
    close(fd);
    return Status::AccessDenied(dosPath.str() + ": cannot be emptied");
  }
  if (binary) {
    FILE* f = fdopen(fd, (flags & O_ACCMODE) == O_RDONLY ? "rb"
                         : (flags & O_ACCMODE) == O_WRONLY ? ((flags & O_APPEND) ? "ab" : "wb")
                                                           : ((flags & O_APPEND) ? "a+b" : "r+b"));
    if (!f) {
      close(fd);
      return Status::NotFound(dosPath.str() + ": no stream");
    }
    *file = f;
    return Status::OK();
  }
  auto* cookie = new TextCookie{fd};
  cookie_io_functions_t io{TextRead, TextWrite, nullptr, TextClose};
  const char* cmode = (flags & O_ACCMODE) == O_RDONLY ? "r" : (flags & O_ACCMODE) == O_WRONLY ? "w" : "r+";
  FILE* f = fopencookie(cookie, cmode, io);
  if (!f) {
    close(fd);
    delete cookie;
    return Status::NotFound(dosPath.str() + ": no stream");
  }
  *file = f;
  return Status::OK();
}

namespace {

// A file of a PosixDirectory. Its size is taken at the open, so that the
// read that brings the whole file also tells that it ended: a message file
// is read with one read, not a second one that finds the end.
class PosixReader : public DosReader {
 public:
  PosixReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixReader() override { close(fd_); }
  long Read(void* into, size_t size) override {
    if (ended_ || size == 0) return 0;
    for (;;) {
      ssize_t n = read(fd_, into, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      read_ += static_cast<uint64_t>(n);
      // Fewer bytes than asked once the size is reached: the end (a file
      // that grew meanwhile is read on until a read finds nothing).
      if (n == 0 || (static_cast<size_t>(n) < size && read_ >= size_)) ended_ = true;
      return static_cast<long>(n);
    }
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t read_ = 0;
  bool ended_ = false;
};

uint64_t FileIdOf(const struct stat& st);
FileStamp StampOf(const struct stat& st);

class PosixDirectory : public DosDirectory {
 public:
  PosixDirectory(int fd, std::vector<unsigned char> types, const FileStamp& stamp)
      : fd_(fd), types_(std::move(types)), stamp_(stamp) {}
  ~PosixDirectory() override { close(fd_); }
  Status IsDirectory(const std::string& name, size_t listed, bool* directory) override {
    *directory = false;
    // The listing's type, where the file system gave one that is not a
    // link: an area list of hundreds of lines then needs no stat at all.
    unsigned char type = listed < types_.size() ? types_[listed] : static_cast<unsigned char>(DT_UNKNOWN);
    if (type != DT_UNKNOWN && type != DT_LNK) {
      *directory = type == DT_DIR;
      return Status::OK();
    }
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, 0) == 0) {
      *directory = S_ISDIR(st.st_mode);
      return Status::OK();
    }
    return FromErrno(Call::kLook, errno, name);
  }
  Status Open(const std::string& name, DosShare share, std::unique_ptr<DosReader>* reader) override {
    reader->reset();
    // Not following a link, and not waiting on a FIFO or device: only a
    // regular file of this directory's own is read.
    int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FromErrno(Call::kOpenInDirectory, errno, name);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return Status::NotAFile(name + ": not a regular file");
    }
    if (share != DosShare::Compatible && flock(fd, (share == DosShare::DenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      int saved = errno;
      close(fd);
      return FromErrno(Call::kLock, saved, name);
    }
    // O_NONBLOCK changes nothing for the reads of a regular file.
    *reader = std::make_unique<PosixReader>(fd, static_cast<uint64_t>(st.st_size));
    return Status::OK();
  }
  bool TypeListed(size_t listed) const override {
    return listed < types_.size() && types_[listed] != DT_UNKNOWN && types_[listed] != DT_LNK;
  }
  const FileStamp& stamp() const override { return stamp_; }

 private:
  int fd_;
  std::vector<unsigned char> types_;  // each listed entry's d_type, in listing order
  FileStamp stamp_;
};

}  // namespace

Status PosixDos::OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                               std::unique_ptr<DosDirectory>* directory) {
  names->clear();
  directory->reset();
  int fd = open(HostPath(dosPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(Call::kOpenDirectory, errno, dosPath.str());
  // The stamp comes before the listing: an entry made or removed while it
  // is read moves the directory's times past the stamp.
  struct stat opened;
  FileStamp stamp;
  if (fstat(fd, &opened) == 0) stamp = StampOf(opened);
  // The listing reads its own descriptor, so that the directory's stays
  // at hand for the opens.
  int listed = dup(fd);
  DIR* d = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!d) {
    // Not found is only for a name that is no directory: this one is.
    Status failed = Status::IOError(dosPath.str() + ": cannot be listed: " + std::strerror(errno));
    if (listed >= 0) close(listed);
    close(fd);
    return failed;
  }
  std::vector<unsigned char> types;
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names->emplace_back(e->d_name);
      types.push_back(e->d_type);
    }
    errno = 0;
  }
  int failed = errno;
  closedir(d);
  if (failed != 0) {
    close(fd);
    names->clear();
    return Status::IOError(dosPath.str() + ": cannot be listed: " + std::strerror(failed));
  }
  *directory = std::make_unique<PosixDirectory>(fd, std::move(types), stamp);
  return Status::OK();
}

Status PosixDos::Remove(const DosName& dosPath) {
  if (unlink(HostPath(dosPath).c_str()) == 0) return Status::OK();
  return FromErrno(Call::kLook, errno, dosPath.str());
}

Status PosixDos::Rename(const DosName& fromDosPath, const DosName& toDosPath) {
  if (rename(HostPath(fromDosPath).c_str(), HostPath(toDosPath).c_str()) == 0) return Status::OK();
  return FromErrno(Call::kLook, errno, fromDosPath.str() + " to " + toDosPath.str());
}

bool PosixDos::RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) {
  std::string path = HostPath(dosPath).str();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held, named;
  // File stamps are the file system's wall-clock time, whatever clock the
  // door runs on.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      static_cast<uint64_t>(held.st_size) < sizeBelow && now.tv_sec - held.st_mtime >= idleSeconds &&
      lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
    removed = unlink(path.c_str()) == 0;
  }
  close(fd);  // also lets the lock go
  return removed;
}

Status PosixDos::MakeDirectory(const DosName& dosPath) {
  std::string path = HostPath(dosPath).str();
  if (mkdir(path.c_str(), 0755) == 0) return Status::OK();
  int error = errno;
  struct stat st;
  if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::OK();
  return FromErrno(Call::kCreate, error, dosPath.str());
}

Status PosixDos::CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath, FILE** file) {
  *file = nullptr;
  std::string dir = HostPath(dosDirectory).str();
  std::string name = AsciiLowerCopy(stem) + "XXXXXX.tmp";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string path = dir + "/" + name;
    int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) return FromErrno(Call::kCreate, errno, dosDirectory.str());
    // Between the create and the lock, a sweeper may have taken the
    // unlocked file for a dead writer's and removed it: the lock counts only
    // while the name still leads to this file, else another name is made.
    struct stat held, named;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 ||
        named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
      close(fd);
      continue;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
      Status failed = FromErrno(Call::kCreate, errno, dosDirectory.str());
      close(fd);
      unlink(path.c_str());
      return failed;
    }
    std::string made = path.substr(path.size() - name.size());
    std::string d = dosDirectory.str();
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    *dosPath = DosName(d + made);
    *file = f;
    return Status::OK();
  }
  return Status::IOError(dosDirectory.str() + ": no new file could be kept");
}

Status PosixDos::LinkNew(const DosName& existingDosPath, const DosName& newDosPath) {
  std::string from = HostPath(existingDosPath).str();
  std::string to = HostPath(newDosPath).str();
  // HostPath gives the stored name when one exists in any letter case, so
  // link() refuses it like the exact name.
  if (link(from.c_str(), to.c_str()) == 0) return Status::OK();
  return FromErrno(Call::kLink, errno, newDosPath.str());
}

namespace {

// The name under which the system shows an open file, for linkat.
std::string ProcessFileName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

uint64_t FileIdOf(const struct stat& st) {
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.fileId = FileIdOf(st);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = Nanoseconds(st.st_mtim);
  stamp.changedNs = Nanoseconds(st.st_ctim);
  // File times are the file system's wall-clock time, whatever clock the
  // door runs on. A time ahead of the clock is not settled either.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t latest = stamp.modifiedNs > stamp.changedNs ? stamp.modifiedNs : stamp.changedNs;
  stamp.settled = !S_ISLNK(st.st_mode) && Nanoseconds(now) - latest >= kStampSettleNs;
  return stamp;
}

}  // namespace

namespace {

// The directory of PosixDos::OpenForNewFiles, and its files.
class PosixNewFiles : public DosNewFiles {
 public:
  PosixNewFiles(int fd, std::string path, std::string dosPath, DosPathResolver* resolver, PosixDos::LinkWays* ways)
      : fd_(fd), path_(std::move(path)), dosPath_(std::move(dosPath)), resolver_(resolver), ways_(ways) {}
  ~PosixNewFiles() override { close(fd_); }
  Status Create(std::unique_ptr<DosNewFile>* file) override;
  Status Link(int file, const std::string& name);

 private:
  int fd_;
  std::string path_;     // as the resolver knows the directory
  std::string dosPath_;  // for the reasons of failures
  DosPathResolver* resolver_;
  PosixDos::LinkWays* ways_;
};

class PosixNewFile : public DosNewFile {
 public:
  PosixNewFile(PosixNewFiles* directory, int fd, uint64_t id) : directory_(directory), fd_(fd), id_(id) {}
  ~PosixNewFile() override { close(fd_); }
  uint64_t fileId() const override { return id_; }
  Status Write(const void* bytes, size_t size) override {
    if (WriteAll(fd_, static_cast<const char*>(bytes), size) == static_cast<ssize_t>(size)) return Status::OK();
    return Status::IOError(std::string("an unnamed file could not be written: ") + std::strerror(errno));
  }
  Status Link(const std::string& name) override { return directory_->Link(fd_, name); }

 private:
  PosixNewFiles* directory_;
  int fd_;
  uint64_t id_;
};

// The id of the open file `fd`. Only its device and inode are asked for: a
// look at its times would have the file system keep fine-grained times for
// it, which costs each later write more.
bool OpenFileId(int fd, uint64_t* id) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO, &sx) == 0 && (sx.stx_mask & STATX_INO) != 0) {
    struct stat st {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    *id = FileIdOf(st);
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *id = FileIdOf(st);
  return true;
}

Status PosixNewFiles::Create(std::unique_ptr<DosNewFile>* file) {
  file->reset();
  int fd = openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return FromErrno(Call::kCreate, errno, dosPath_);
  uint64_t id = 0;
  // Where it can be named only through /proc, /proc must show it: without
  // it the file could never be named. Looked at once.
  if (!OpenFileId(fd, &id) ||
      (ways_->byDescriptor != 1 && !ways_->procShowsFiles && access(ProcessFileName(fd).c_str(), F_OK) != 0)) {
    close(fd);
    return Status::IOError(dosPath_ + ": an unnamed file could not be named later");
  }
  if (ways_->byDescriptor != 1) ways_->procShowsFiles = true;
  *file = std::make_unique<PosixNewFile>(this, fd, id);
  return Status::OK();
}

Status PosixNewFiles::Link(int file, const std::string& name) {
  // A name taken in another letter case is taken: the directory's names as
  // the resolver knows them (kept current by its watch where it has one).
  std::string taken = resolver_->NameIn(path_, name);
  if (!taken.empty()) return Status::AlreadyExists(dosPath_ + "\\" + name + ": taken as " + taken);
  const std::string made = AsciiLowerCopy(name);
  // Named by its descriptor where the system lets this process do so (Linux
  // 6.10 on; before, only a privileged one): a walk through /proc less a
  // post. Otherwise, and until that is known, through /proc.
  if (ways_->byDescriptor != 0) {
    if (linkat(file, "", fd_, made.c_str(), AT_EMPTY_PATH) == 0) {
      ways_->byDescriptor = 1;
      return Status::OK();
    }
    if (errno == EEXIST || ways_->byDescriptor == 1) return FromErrno(Call::kLink, errno, dosPath_ + "\\" + name);
  }
  if (linkat(AT_FDCWD, ProcessFileName(file).c_str(), fd_, made.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    ways_->byDescriptor = 0;
    return Status::OK();
  }
  return FromErrno(Call::kLink, errno, dosPath_ + "\\" + name);
}

}  // namespace

Status PosixDos::OpenForNewFiles(const DosName& dosDirectory, std::unique_ptr<DosNewFiles>* files) {
  files->reset();
  std::string path = HostPath(dosDirectory).str();
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(Call::kOpenDirectory, errno, dosDirectory.str());
  *files = std::make_unique<PosixNewFiles>(fd, std::move(path), dosDirectory.str(), &resolver_, &linkWays_);
  return Status::OK();
}

// The stat of `path` into *out (when given), named `name`; errno set when
// false.
static bool StatPath(const std::string& path, const std::string& name, DosDirEntry* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (out) {
    out->name = name;
    out->size = static_cast<uint64_t>(st.st_size);
    out->modified = static_cast<int64_t>(st.st_mtime);
    out->directory = S_ISDIR(st.st_mode);
    out->hidden = !name.empty() && name[0] == '.';
    out->fileId = FileIdOf(st);
  }
  return true;
}

Status PosixDos::Stat(const DosName& dosPath, DosDirEntry* out) {
  std::string path = HostPath(dosPath).str();
  size_t slash = path.find_last_of('/');
  if (StatPath(path, slash == std::string::npos ? path : path.substr(slash + 1), out)) return Status::OK();
  return FromErrno(Call::kLook, errno, dosPath.str());
}

bool StampUnchanged(const FileStamp& then, const FileStamp& now) {
  return then.settled && then.fileId == now.fileId && then.size == now.size && then.modifiedNs == now.modifiedNs &&
         then.changedNs == now.changedNs;
}

Status PosixDos::Stamp(const DosName& dosPath, FileStamp* stamp) {
  *stamp = FileStamp{};
  struct stat st;
  if (lstat(HostPath(dosPath).c_str(), &st) != 0) return FromErrno(Call::kLook, errno, dosPath.str());
  *stamp = StampOf(st);
  return Status::OK();
}

Status PosixDos::IsDirectory(const DosName& dosPath, bool* directory) {
  *directory = false;
  struct stat st;
  if (stat(HostPath(dosPath).c_str(), &st) == 0) {
    *directory = S_ISDIR(st.st_mode);
    return Status::OK();
  }
  return FromErrno(Call::kLook, errno, dosPath.str());
}

std::vector<DosDirEntry> PosixDos::Find(const DosName& dosPattern) {
  const std::string& p = dosPattern.str();
  size_t cut = p.find_last_of("\\/");
  std::string dirPart = cut == std::string::npos ? "" : p.substr(0, cut);
  std::string pattern = cut == std::string::npos ? p : p.substr(cut + 1);
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') {
    dirPart = p.substr(0, 2);
    pattern = p.substr(2);
  }
  std::string dir = HostPath(DosName(dirPart.empty() ? "." : cut == 0 ? "\\" : dirPart)).str();
  std::vector<DosDirEntry> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!DosWildcardMatch(pattern.c_str(), e->d_name)) continue;
    DosDirEntry entry;
    if (StatPath(dir + "/" + e->d_name, e->d_name, &entry)) found.push_back(std::move(entry));
  }
  closedir(d);
  return found;
}

}  // namespace qwk
