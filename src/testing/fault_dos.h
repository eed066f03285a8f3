// A fault-injecting file layer for tests, in the manner of LevelDB's fault
// environment and SQLite's test VFS: it wraps another Dos (normally the
// PosixDos of a test's directory), passes every call through, counts the
// calls of each kind, and makes the Nth call of one kind fail the way a full
// disk, a failing disk or another task's lock makes it fail.
//
// What counts as a call:
//   Open    every Open, whatever its mode, and every open of a file of a
//           DosDirectory
//   Create  every Open that may write ('w', 'a' or '+' in the mode)
//   Lock    every Open with a sharing mode (DenyWrite, DenyReadWrite), of a
//           stream or of a directory's file: a lock fault is the lock being
//           held elsewhere, reported as access denied
//   Write   every time a stream opened for writing through this layer hands
//           bytes to the file: when its buffer is full, at fflush and at
//           fclose. So a short file written with fwrite and fclose is one
//           write, made at the fclose, and a fault there shows only in
//           fclose's result (as a full disk often shows on a real one)
//   Remove  every Remove and RemoveIfShortAndIdle
//   Rename  every Rename, LinkNew and Link of a new file (a failed one
//           leaves the files as they were)
//   Read    every time a stream opened through this layer asks the file for
//           bytes: when its buffer is empty. A short file read with fgets
//           is one or two reads (the second finds the end). Every Read of a
//           directory's file (DosReader)
//   List    every Find and every OpenDirectory
//   Stat    every Stat, Stamp and IsDirectory, of the layer or of a
//           directory (a directory's own stamp, taken as it is listed, is
//           no call of its own)
// MakeDirectory counts as a Create; CreateUnique, and the Create of a
// directory opened for new files, as an Open and a Create, and their
// writes as Writes (each Write of a DosNewFile is one); OpenForNewFiles as
// an Open.
//
// How a call fails:
//   NoRoom        open: errno ENOSPC, NotFound (as an open reports any
//                 failure but a lock); write: the first half of the bytes
//                 reaches the file, then the write fails (ENOSPC) — a write
//                 torn by a full disk
//   IoError       errno EIO, NotFound; a write writes nothing
//   AccessDenied  errno EACCES, AccessDenied (what the door's retry loops
//                 wait on); a write fails like IoError
//   (but Crash)   a read, a listing or a stat fails with EIO whatever the
//                 error armed (a full disk still reads): the read gives
//                 nothing, the listing finds nothing (OpenDirectory fails
//                 with IOError), the stat no file (Stat and IsDirectory
//                 give IOError)
//   (directory)   the open of a directory's file that fails but for a lock
//                 fails with IOError: the name is there, the file could not
//                 be opened
//   (others)      a remove, a rename or a new directory gives IOError, a
//                 link NotFound (as a link reports any failure but a name
//                 taken), a new file NotFound as an open
//   Crash         the process ends at once (_exit with kCrashExitCode) as the
//                 call is made, before it takes effect, as a kill or a power
//                 cut ends it: nothing the process has not yet handed to the
//                 system reaches a file. A test runs the code in a child
//                 process and looks at what the crash left
// A fault is armed for one call (the Nth from arming) or, `sticky`, for that
// call and every later one of its kind, as a full disk stays full.
// `onFault`, when set, is called as an armed fault first fires: a test makes
// the record store's disk full at the same moment (testing/fault_vfs.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace qwk {

enum class FaultOp { Open = 0, Create, Lock, Write, Remove, Rename, Read, List, Stat };
constexpr int kFaultOpCount = 9;
enum class FaultError { NoRoom, IoError, AccessDenied, Crash };
constexpr int kCrashExitCode = 137;

const char* FaultOpName(FaultOp op);
const char* FaultErrorName(FaultError error);

class FaultDos : public Dos {
 public:
  explicit FaultDos(Dos* base);  // not owned
  ~FaultDos() override;

  // Arms a fault: the `nth` call of `op` from now (1 = the next one) fails
  // with `error`. Arming again replaces the armed fault.
  void FailNth(FaultOp op, int nth, FaultError error, bool sticky = false);
  void Disarm();
  // As on a file system without unnamed files (NFS, say): a directory
  // opened for new files creates none, and the callers take named
  // temporary files.
  void RefuseUnnamedFiles(bool refuse) { refuseUnnamed_ = refuse; }
  // Calls of `op` seen since construction (or ResetCounts).
  int Count(FaultOp op) const { return counts_[static_cast<int>(op)]; }
  void ResetCounts();
  // How many calls the armed fault has failed, and a description of each
  // ("write #3 to mail\MIRLOW.MSG: no room").
  int fired() const { return static_cast<int>(firedAt_.size()); }
  const std::vector<std::string>& firedAt() const { return firedAt_; }
  std::function<void()> onFault;

  using Dos::Open;
  Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) override;
  Status OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                       std::unique_ptr<DosDirectory>* directory) override;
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
  LinuxPath HostPath(const DosName& dosPath) override { return base_->HostPath(dosPath); }
  int64_t Now() override { return base_->Now(); }

  // For the streams this layer hands out: counts a write to `path` and tells
  // whether it must fail, and how.
  bool WriteFails(const std::string& path, FaultError* error);
  // Likewise for a read from `path`.
  bool ReadFails(const std::string& path, FaultError* error);
  // For the directories this layer hands out: counts the open of a file
  // (and its lock, with a sharing mode); the failure it must give, or OK.
  Status DirectoryOpenFault(const std::string& path, DosShare share);
  // The look at `path` (is it a directory?) of a directory's entry: an
  // armed fault (a Stat) gives IOError, else OK.
  Status DirectoryStatFault(const std::string& path);
  // For the new files this layer hands out: the unnamed file `file` (of
  // the base layer) in the directory `dosDirectory` is to be named `name`.
  // Counts the Rename; a test's layer may look at the moment first.
  virtual Status LinkNewFile(DosNewFile& file, const std::string& dosDirectory, const std::string& name);
  // Whether it refuses unnamed files (RefuseUnnamedFiles).
  bool refusesUnnamed() const { return refuseUnnamed_; }
  // Counts the open and the create of a new file; true (errno set) when
  // either fails.
  bool NewFileFails(const std::string& what);

 private:
  // Wraps a stream of the base layer (see Open).
  FILE* Wrap(FILE* inner, const char* dosPath, const char* mode);
  // Counts a call of `op` and tells whether the armed fault takes it.
  bool Hit(FaultOp op, const std::string& what, FaultError* error);
  // Counts a call of `op`; true (errno set) when the armed fault takes it.
  bool Fails(FaultOp op, const std::string& what);

  Dos* base_;
  int counts_[kFaultOpCount] = {};
  bool armed_ = false;
  FaultOp op_ = FaultOp::Open;
  int remaining_ = 0;  // calls of op_ still to pass before the fault
  FaultError error_ = FaultError::IoError;
  bool sticky_ = false;
  std::vector<std::string> firedAt_;
  bool refuseUnnamed_ = false;
};

}  // namespace qwk
