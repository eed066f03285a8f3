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
// locks taken without waiting; a conflict fails with AccessDenied, which is
// what the door's retry loops wait on.
//
// Results: each operation that can fail returns a Status, what it gives
// through out-parameters. The codes the door tells apart:
//   NotFound       nothing is under the name (an open that fails for a
//                  reason not listed below counts as this too, as DOS's
//                  open reports it)
//   AccessDenied   another task holds the file locked, or it is not
//                  permitted
//   AlreadyExists  a name that was never to be replaced is taken
//   NotAFile       the name is no regular file of its own (a FIFO, a
//                  device, a directory, or a link where links are not
//                  followed)
//   IOError        the name could not be looked at (a failing disk, no
//                  permission), so whether it exists is not known; or the
//                  operation failed otherwise
// DosErrorCode gives the DOS error number of each.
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
#include "support/status.h"

namespace qwk {

enum class DosShare { Compatible, DenyWrite, DenyReadWrite };

// The DOS error codes of the results (DosErrorCode).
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

// The DOS error number of a file layer's result: kDosOk, kDosNotFound,
// kDosAccessDenied, kDosFileExists, kDosNotAFile, or kDosGeneralFailure for
// any other failure.
int DosErrorCode(const Status& status);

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

// What a file or directory was at one moment, to tell later whether what
// was read of it then may have changed since: which file it was, its size,
// and its modification and change times to the nanosecond. The change time
// moves with every write, rename, change of rights and modification time
// set back by hand, and cannot itself be set back.
struct FileStamp {
  uint64_t fileId = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  // Whether a later stamp equal to this one proves the file unchanged.
  // Not when it was a link (its target can change under the same stamp),
  // nor when it was modified or changed less than kStampSettleNs before
  // the stamp was taken: a write within the same tick of the file system's
  // clock (two seconds on FAT, one on older disks) would leave every field
  // as it was.
  bool settled = false;
};

// How long a file must have been left alone for its stamp to be settled.
constexpr int64_t kStampSettleNs = 2'000'000'000;

// Whether `now` is the same file, unchanged since `then` was taken: `then`
// settled and every field the same.
bool StampUnchanged(const FileStamp& then, const FileStamp& now);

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
  // Opens the regular file `name` of this directory for reading into
  // *reader, locked as `share` asks without waiting; a link is never
  // followed. On failure *reader is null and the result NotFound when
  // nothing is under the name, NotAFile for a link, FIFO, device or
  // directory, AccessDenied while another task holds it locked (or without
  // permission), IOError for any other failure.
  virtual Status Open(const std::string& name, DosShare share, std::unique_ptr<DosReader>* reader) = 0;
  // Whether the entry `name` of this directory is a directory (a link to
  // one counts, as for Dos::IsDirectory), into *directory; the result as
  // Dos::IsDirectory gives it. `listed` is the name's index in the listing
  // the open gave, whose entry type answers without a look at the entry
  // where the listing knew it, or kNotListed for a name the listing did
  // not hold.
  static constexpr size_t kNotListed = static_cast<size_t>(-1);
  virtual Status IsDirectory(const std::string& name, size_t listed, bool* directory) = 0;
  // Whether IsDirectory answers for the listed entry `listed` from the
  // listing alone (its type known, and no link): such an answer holds for
  // as long as the directory's own stamp is unchanged. False for a link,
  // whose target can change without the directory changing.
  virtual bool TypeListed(size_t listed) const = 0;
  // The directory's stamp, taken as it was opened, before it was listed:
  // any entry made, removed or renamed in it since moves its stamp.
  virtual const FileStamp& stamp() const = 0;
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
  // Writes all `size` bytes at its end: IOError when they could not all be
  // written (what was written may stay in the file).
  virtual Status Write(const void* bytes, size_t size) = 0;
  // Names it `name` in its directory without ever replacing a file:
  // AlreadyExists when a file of that name exists in any letter case,
  // NotFound on any other failure. The name is made in lower case, like
  // every new file. Its directory must still be open.
  virtual Status Link(const std::string& name) = 0;
};

// A directory opened once for many new files, each written whole before it
// is named (an area receiving a run of posts): no DOS name is resolved for
// each file. It is the directory that was under the name when it was
// opened.
class DosNewFiles {
 public:
  virtual ~DosNewFiles() = default;
  // A new, empty file without a name in the directory (its file system's
  // unnamed file), open for writing, into *file. IOError, *file null, when
  // the file system or the system cannot make or later name such a file
  // (the caller then takes Dos::CreateUnique).
  virtual Status Create(std::unique_ptr<DosNewFile>* file) = 0;
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Opens the directory `dosPath` (a link to one is followed) into
  // *directory and lists it: *names receives the stored names of its
  // entries in directory order, "." and ".." left out. On failure
  // *directory is null and the result NotFound when no directory is there,
  // IOError when it could not be opened or read.
  virtual Status OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                               std::unique_ptr<DosDirectory>* directory) = 0;

  // Opens a file into *file; `mode` as for fopen. Without 'b' the stream is
  // in text mode; with 'n' a name that is a symbolic link is not followed
  // (the open fails). Only a regular file opens: a FIFO, device or
  // directory under the name fails at once (NotAFile), never blocking. On
  // failure *file is null and the result AccessDenied (locked elsewhere, or
  // not permitted), NotAFile, or NotFound for any other failure.
  virtual Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) = 0;
  // The same open without a sharing mode.
  Status Open(const DosName& dosPath, const char* mode, FILE** file) {
    return Open(dosPath, mode, DosShare::Compatible, file);
  }
  // Deletes a file: NotFound when nothing is under the name, IOError when
  // it could not be deleted.
  virtual Status Remove(const DosName& dosPath) = 0;
  // Gives the file `fromDosPath` the name `toDosPath` in one step, replacing
  // a file of that name (found in any letter case): a reader sees the old
  // file or the new one, never a part. NotFound or IOError as Remove gives
  // them.
  virtual Status Rename(const DosName& fromDosPath, const DosName& toDosPath) = 0;
  // Removes a file left short (fewer than `sizeBelow` bytes) only when no
  // one can be writing it: its exclusive lock is free at once, it is still
  // short under that lock, and it has not been modified for `idleSeconds`.
  // True when removed; a file in use is left alone.
  virtual bool RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) = 0;
  // Makes a directory: OK when made or already there, IOError when not.
  virtual Status MakeDirectory(const DosName& dosPath) = 0;
  // Creates a new, empty file under a name no other file has, in the
  // directory `dosDirectory`, open for binary writing into *file; *dosPath
  // receives its DOS name. The name is "<stem>XXXXXX.tmp" (six letters and digits), so
  // it never matches a message file pattern. The file is locked (as
  // DenyReadWrite locks it) for as long as the stream is open, so that
  // RemoveIfShortAndIdle tells the temporary file of a live writer from the
  // leftover of one that died. On failure (IOError) *file is null.
  virtual Status CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath, FILE** file) = 0;
  // Opens the directory `dosDirectory` for new files written whole before
  // they are named (DosNewFiles), into *files. NotFound, *files null, when
  // no directory is there; IOError when it cannot be opened.
  virtual Status OpenForNewFiles(const DosName& dosDirectory, std::unique_ptr<DosNewFiles>* files) = 0;
  // Gives an existing file a second name without ever replacing a file:
  // AlreadyExists when a file of that name (in any letter case) exists,
  // NotFound on any other failure. A name not yet taken is made in lower
  // case, like every new file.
  virtual Status LinkNew(const DosName& existingDosPath, const DosName& newDosPath) = 0;
  // The entry of the name into *out (when given): NotFound when nothing is
  // under it, IOError when it could not be looked at.
  virtual Status Stat(const DosName& dosPath, DosDirEntry* out) = 0;
  // The stamp of the file or directory under the name, taken without
  // following a link in its last component (a link's stamp is never
  // settled). NotFound when nothing is under the name, IOError when it could
  // not be looked at.
  virtual Status Stamp(const DosName& dosPath, FileStamp* stamp) = 0;
  // Whether the name is a directory, into *directory: OK when it is there,
  // directory or not; NotFound when nothing is under the name, IOError
  // when it could not be looked at.
  virtual Status IsDirectory(const DosName& dosPath, bool* directory) = 0;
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

  Status OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                       std::unique_ptr<DosDirectory>* directory) override;

  using Dos::Open;
  Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) override;
  Status Remove(const DosName& dosPath) override;
  Status Rename(const DosName& fromDosPath, const DosName& toDosPath) override;
  bool RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) override;
  Status MakeDirectory(const DosName& dosPath) override;
  Status CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath, FILE** file) override;
  Status LinkNew(const DosName& existingDosPath, const DosName& newDosPath) override;
  Status OpenForNewFiles(const DosName& dosDirectory, std::unique_ptr<DosNewFiles>* files) override;
  Status Stat(const DosName& dosPath, DosDirEntry* out) override;
  Status Stamp(const DosName& dosPath, FileStamp* stamp) override;
  Status IsDirectory(const DosName& dosPath, bool* directory) override;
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
