// The DOS file layer. Every file name the door builds is a DOS name:
// backslashes, any letter case, relative to the working directory, perhaps
// with a drive letter. This layer resolves such a name to a Linux path and
// provides what DOS gave the door: text-mode streams (CR LF line ends, Ctrl-Z
// ends a file), find first/next with wildcards, stamps and sizes, and sharing
// modes. It also carries the clock, so the door reads the time only here.
//
// Resolution: backslash becomes slash, a drive letter ("C:") is dropped, and
// each component is matched without regard to case against what exists
// ("AREAS.BBS" finds "areas.bbs"). Components that match nothing (a file about
// to be created) are taken in lower case, the form Linux FidoNet tools open.
//
// Sharing: DenyWrite and DenyReadWrite become shared and exclusive flock()
// locks taken without waiting; a conflict fails with kDosAccessDenied, which
// is what the door's retry loops wait on.
#pragma once

#include <cstdint>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_name.h"

namespace qwk {

enum class DosShare { Compatible, DenyWrite, DenyReadWrite };

// DOS error codes the door distinguishes.
constexpr int kDosOk = 0;
constexpr int kDosNotFound = 2;
constexpr int kDosAccessDenied = 5;
constexpr int kDosFileExists = 80;
// DOS's "invalid data": here, a name that is no regular file of its own (a
// FIFO, a device, a directory, or a link where links are not followed).
constexpr int kDosNotAFile = 13;
// DOS's "general failure": the name could not be looked at (a failing disk,
// no permission), so whether it exists is not known.
constexpr int kDosGeneralFailure = 31;

struct DosDirEntry {
  std::string name;       // the name as stored on disk
  uint64_t size = 0;
  int64_t modified = 0;   // seconds since 1970
  bool directory = false;
  bool hidden = false;    // Linux dot-files count as hidden
  // Which file this is, the same for every name linked to it and for no
  // other file that exists at the same time (device and inode).
  uint64_t fileId = 0;
};

// A file opened for reading through a DosDirectory; closing it (the end of
// the object) lets its lock go.
class DosReader {
 public:
  virtual ~DosReader() = default;
  // Reads up to `size` bytes: the count read, 0 at the end of the file, -1
  // when the read failed.
  virtual long Read(void* into, size_t size) = 0;
};

// A directory opened once for reading many of its files: each is opened by
// the name the directory's listing gave, relative to the directory, without
// a DOS name resolved for each (an area of thousands of messages).
class DosDirectory {
 public:
  virtual ~DosDirectory() = default;
  // Opens the regular file `name` of this directory for reading, locked as
  // `share` asks without waiting; a link is never followed. nullptr on
  // failure, with the DOS error in *error: kDosNotFound when nothing is
  // under the name, kDosNotAFile for a link, FIFO, device or directory,
  // kDosAccessDenied while another task holds it locked (or without
  // permission), kDosGeneralFailure for any other failure.
  virtual std::unique_ptr<DosReader> Open(const std::string& name, DosShare share, int* error) = 0;
  // Whether the entry `name` of this directory is a directory (a link to
  // one counts, as for Dos::IsDirectory); *error as Dos::IsDirectory gives
  // it. `listed` is the name's index in the listing the open gave, whose
  // entry type answers without a look at the entry where the listing knew
  // it, or kNotListed for a name the listing did not hold.
  static constexpr size_t kNotListed = static_cast<size_t>(-1);
  virtual bool IsDirectory(const std::string& name, size_t listed, int* error) = 0;
};

// A file being written in a directory opened for new files (DosNewFiles).
// It has no name until Link gives it one, so a writer that dies first
// leaves nothing behind, and no one sees it before it is whole. Its end
// closes it; unnamed, it is gone.
class DosNewFile {
 public:
  virtual ~DosNewFile() = default;
  // Which file it is (as DosDirEntry::fileId); the id stays once named.
  virtual uint64_t fileId() const = 0;
  // Writes all `size` bytes at its end; false when they could not all be
  // written (what was written may stay in the file).
  virtual bool Write(const void* bytes, size_t size) = 0;
  // Names it `name` in its directory without ever replacing a file:
  // kDosOk, kDosFileExists when a file of that name exists in any letter
  // case, kDosNotFound on any other failure. The name is made in lower
  // case, like every new file.
  virtual int Link(const std::string& name) = 0;
};

// A directory opened once for many new files, each written whole before it
// is named (an area receiving a run of posts): no DOS name is resolved for
// each file. It is the directory that was under the name when it was
// opened.
class DosNewFiles {
 public:
  virtual ~DosNewFiles() = default;
  // A new, empty file without a name in the directory (its file system's
  // unnamed file), open for writing; nullptr when the file system or the
  // system cannot make or later name such a file (the caller then takes
  // Dos::CreateUnique).
  virtual std::unique_ptr<DosNewFile> Create() = 0;
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Opens the directory `dosPath` (a link to one is followed) and lists it:
  // *names receives the stored names of its entries in directory order,
  // "." and ".." left out. nullptr on failure, with the DOS error in *error:
  // kDosNotFound when no directory is there, kDosGeneralFailure when it
  // could not be opened or read.
  virtual std::unique_ptr<DosDirectory> OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                                                      int* error) = 0;

  // Opens a file; `mode` as for fopen. Without 'b' the stream is in text mode;
  // with 'n' a name that is a symbolic link is not followed (the open fails).
  // Only a regular file opens: a FIFO, device or directory under the name
  // fails at once (kDosNotAFile), never blocking.
  // Returns nullptr on failure with the DOS error in *error (when given).
  virtual FILE* Open(const DosName& dosPath, const char* mode,
                     DosShare share = DosShare::Compatible, int* error = nullptr) = 0;
  virtual int Remove(const DosName& dosPath) = 0;  // 0 when deleted
  // Gives the file `fromDosPath` the name `toDosPath` in one step, replacing
  // a file of that name (found in any letter case): a reader sees the old
  // file or the new one, never a part. 0 when renamed.
  virtual int Rename(const DosName& fromDosPath, const DosName& toDosPath) = 0;
  // Removes a file left short (fewer than `sizeBelow` bytes) only when no
  // one can be writing it: its exclusive lock is free at once, it is still
  // short under that lock, and it has not been modified for `idleSeconds`.
  // True when removed; a file in use is left alone.
  virtual bool RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) = 0;
  // Makes a directory: 0 when made or already there.
  virtual int MakeDirectory(const DosName& dosPath) = 0;
  // Creates a new, empty file under a name no other file has, in the
  // directory `dosDirectory`, open for binary writing; *dosPath receives its
  // DOS name. The name is "<stem>XXXXXX.tmp" (six letters and digits), so
  // it never matches a message file pattern. The file is locked (as
  // DenyReadWrite locks it) for as long as the stream is open, so that
  // RemoveIfShortAndIdle tells the temporary file of a live writer from the
  // leftover of one that died. nullptr on failure.
  virtual FILE* CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath) = 0;
  // Opens the directory `dosDirectory` for new files written whole before
  // they are named (DosNewFiles). nullptr when no directory is there or it
  // cannot be opened.
  virtual std::unique_ptr<DosNewFiles> OpenForNewFiles(const DosName& dosDirectory) = 0;
  // Gives an existing file a second name without ever replacing a file:
  // kDosOk, kDosFileExists when a file of that name (in any letter case)
  // exists, kDosNotFound on any other failure. A name not yet taken is made
  // in lower case, like every new file.
  virtual int LinkNew(const DosName& existingDosPath, const DosName& newDosPath) = 0;
  virtual bool Stat(const DosName& dosPath, DosDirEntry* out) = 0;
  // Whether the name is a directory. *error (when given) tells a name that
  // is not there (kDosNotFound) from one that could not be looked at
  // (kDosGeneralFailure); kDosOk when it is there, directory or not.
  virtual bool IsDirectory(const DosName& dosPath, int* error = nullptr) = 0;
  // Find first/next: the entries matching the wildcard pattern in the last
  // component ("*" and "?", letter case ignored), in directory order.
  virtual std::vector<DosDirEntry> Find(const DosName& dosPattern) = 0;
  // The Linux path a DOS name resolves to.
  virtual LinuxPath HostPath(const DosName& dosPath) = 0;

  virtual int64_t Now() = 0;
  struct tm LocalNow() { return Clock::Local(Now()); }
};

// The entry of the host directory `dir` ("" is the root) whose name equals
// `component` without regard to ASCII case; "" when there is none.
std::string FindNameNoCase(const std::string& dir, const std::string& component);

// Whether a DOS name stays inside the directory it is taken in: no drive
// letter, not absolute, no ".." component.
bool DosNameStaysInside(const DosName& dosName);

// Resolves DOS names, remembering each directory's names by their upper-case
// form so that a tree of thousands of areas is not scanned once per lookup.
// A remembered listing is kept current by an inotify watch on its directory
// (each name made or removed there, by anyone, is applied to it), so that a
// directory that posters change with every message is listed once, not
// once a lookup. Without a watch (inotify unavailable, its limits reached,
// its queue overflowed, or in a forked child, which must not take the
// parent's events) a listing is used only while the directory's
// modification time and inode are unchanged.
class DosPathResolver {
 public:
  DosPathResolver();
  ~DosPathResolver();
  DosPathResolver(const DosPathResolver&) = delete;
  DosPathResolver& operator=(const DosPathResolver&) = delete;

  LinuxPath Resolve(const LinuxPath& workingDirectory, const DosName& dosPath);
  // The stored name of `component` in the directory `dir` (a Linux path
  // as Resolve gives it), letter case ignored; "" when there is none.
  std::string NameIn(const std::string& dir, const std::string& component);

 private:
  struct Listing {
    int64_t modifiedNs = -1;
    uint64_t inode = 0;
    uint64_t lastUse = 0;
    bool stale = true;
    int watch = -1;  // the inotify watch keeping it current, -1 when none
    // Upper-case form -> the stored names of that form, in listing order
    // (the first one is the match).
    std::unordered_map<std::string, std::vector<std::string>> byUpperName;
  };
  // Listings are remembered up to this many names in all; beyond it the
  // least recently used ones are dropped (and read again when needed), so
  // that a download through areas of tens of thousands of messages keeps
  // one big listing in memory, not one per area.
  static constexpr size_t kMaxRememberedNames = 40000;
  void Forget(const std::string& keep);
  // The stored name of `component` in `dir`, "" when there is none.
  // `known`, when given, is the directory's stat() just taken.
  std::string Match(const std::string& dir, const std::string& component, const struct stat* known = nullptr);
  // The stored name of `component` (into *name, "" when none) from the
  // listing of `dir` when a watch keeps that listing current; false when
  // none does, and the directory must be looked at.
  bool MatchWatched(const std::string& dir, const std::string& component, std::string* name);
  // Applies the directory changes inotify has queued to the listings.
  void TakeChanges();
  bool Watching();
  std::unordered_map<std::string, Listing> listings_;
  size_t rememberedNames_ = 0;
  uint64_t useClock_ = 0;
  // Resolved parent directories by their upper-cased DOS form; an entry is
  // used only while the directory it names still exists.
  std::unordered_map<std::string, std::string> parents_;
  bool triedWatching_ = false;
  int inotify_ = -1;
  unsigned owner_ = 0;  // the fork generation of the process owning the queue
  std::unordered_map<int, std::string> watched_;  // watch -> listing path
};

// The real file layer over POSIX. `workingDirectory` is where relative names
// start (default: the process's current directory); `clock` defaults to the
// system clock and is not owned.
class PosixDos : public Dos {
 public:
  explicit PosixDos(LinuxPath workingDirectory = LinuxPath("."), Clock* clock = nullptr);

  // How this system lets an unnamed file be named (for linkat), looked at
  // once: by its descriptor (1: yes, 0: no, -1: not known yet); through
  // /proc/self/fd (whether it shows the process's files).
  struct LinkWays {
    int byDescriptor = -1;
    bool procShowsFiles = false;
  };

  std::unique_ptr<DosDirectory> OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                                              int* error) override;

  FILE* Open(const DosName& dosPath, const char* mode, DosShare share = DosShare::Compatible,
             int* error = nullptr) override;
  int Remove(const DosName& dosPath) override;
  int Rename(const DosName& fromDosPath, const DosName& toDosPath) override;
  bool RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) override;
  int MakeDirectory(const DosName& dosPath) override;
  FILE* CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath) override;
  int LinkNew(const DosName& existingDosPath, const DosName& newDosPath) override;
  std::unique_ptr<DosNewFiles> OpenForNewFiles(const DosName& dosDirectory) override;
  bool Stat(const DosName& dosPath, DosDirEntry* out) override;
  bool IsDirectory(const DosName& dosPath, int* error = nullptr) override;
  std::vector<DosDirEntry> Find(const DosName& dosPattern) override;
  LinuxPath HostPath(const DosName& dosPath) override;
  int64_t Now() override { return clock_->Now(); }

 private:
  LinuxPath workingDirectory_;
  DosPathResolver resolver_;
  LinkWays linkWays_;
  SystemClock systemClock_;
  Clock* clock_;
};

// Resolves a DOS name against `workingDirectory` (see above), without
// remembering anything.
LinuxPath ResolveDosPath(const LinuxPath& workingDirectory, const DosName& dosPath);

// DOS wildcard match of a file name, letter case ignored.
bool DosWildcardMatch(const char* pattern, const char* name);

}  // namespace qwk
