// The fault-injecting SQLite VFS (see fault_vfs.h).
#include "testing/fault_vfs.h"

#include <unistd.h>

#include <cstring>

#include "support/text.h"

namespace qwk {

namespace {

// The one FaultVfs in use and the VFS it stands in front of.
FaultVfs* active = nullptr;
// Set together with active by the constructor. The VFS callbacks below ignore the sqlite3_vfs
// argument SQLite passes them and go through this pointer instead.
sqlite3_vfs* base = nullptr;

// A file opened through the shim: the base VFS's file follows it in the
// same allocation (the shim's szOsFile is the sum of both).
struct ShimFile {
  // Has to stay the first member: SQLite allocates szOsFile bytes and passes them around as a
  // sqlite3_file*, which the functions below cast to ShimFile*.
  sqlite3_file shim;
  sqlite3_file* real;
  const char* name;  // valid until the file is closed, "" for a temporary
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
const sqlite3_io_methods* Io(sqlite3_file* f) { return Real(f)->pMethods; }

int ShimClose(sqlite3_file* f) { return Io(f)->xClose(Real(f)); }
int ShimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Io(f)->xRead(Real(f), buffer, amount, offset);
}
// The one file method a fault can reach. WriteFails is asked before any byte goes down, and it
// counts the write whether or not a fault is armed. For a 4096-byte page NoRoom lets 2048 bytes
// through and then reports SQLITE_FULL.
int ShimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  FaultError error;
  if (active && active->WriteFails(reinterpret_cast<ShimFile*>(f)->name, &error)) {
    // IoError and AccessDenied leave here with nothing written. Crash never gets this far, since
    // WriteFails ends the process.
    if (error != FaultError::NoRoom) return SQLITE_IOERR_WRITE;
    // The disk takes what fits, then refuses the rest.
    Io(f)->xWrite(Real(f), buffer, amount / 2, offset);
    return SQLITE_FULL;
  }
  return Io(f)->xWrite(Real(f), buffer, amount, offset);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) { return Io(f)->xTruncate(Real(f), size); }
int ShimSync(sqlite3_file* f, int flags) { return Io(f)->xSync(Real(f), flags); }
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) { return Io(f)->xFileSize(Real(f), size); }
int ShimLock(sqlite3_file* f, int level) { return Io(f)->xLock(Real(f), level); }
int ShimUnlock(sqlite3_file* f, int level) { return Io(f)->xUnlock(Real(f), level); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) { return Io(f)->xCheckReservedLock(Real(f), out); }
int ShimFileControl(sqlite3_file* f, int op, void* arg) { return Io(f)->xFileControl(Real(f), op, arg); }
int ShimSectorSize(sqlite3_file* f) { return Io(f)->xSectorSize(Real(f)); }
int ShimDeviceCharacteristics(sqlite3_file* f) { return Io(f)->xDeviceCharacteristics(Real(f)); }
// The table below claims version 3 whatever the base file offers, so the shared-memory calls
// (version 2) and the fetch calls (version 3) look at the base's own version before they use a
// pointer an older table does not have.
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Io(f)->iVersion >= 2 ? Io(f)->xShmMap(Real(f), region, size, extend, out) : SQLITE_IOERR_SHMMAP;
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Io(f)->iVersion >= 2 ? Io(f)->xShmLock(Real(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void ShimShmBarrier(sqlite3_file* f) {
  if (Io(f)->iVersion >= 2) Io(f)->xShmBarrier(Real(f));
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Io(f)->iVersion >= 2 ? Io(f)->xShmUnmap(Real(f), deleteFlag) : SQLITE_OK;
}
int ShimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  // A null page with SQLITE_OK tells SQLite that nothing is mapped here, and it falls back to
  // xRead.
  if (Io(f)->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return Io(f)->xFetch(Real(f), offset, amount, out);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Io(f)->iVersion >= 3 ? Io(f)->xUnfetch(Real(f), offset, page) : SQLITE_OK;
}

// Filled by position, in the order of sqlite3_io_methods: the version, the version 1 methods up to
// xDeviceCharacteristics, the four shared-memory methods of version 2, then the two fetch methods
// of version 3.
const sqlite3_io_methods kShimIo = {
    3,          ShimClose,     ShimRead,     ShimWrite,       ShimTruncate,  ShimSync,
    ShimFileSize, ShimLock,    ShimUnlock,   ShimCheckReservedLock, ShimFileControl, ShimSectorSize,
    ShimDeviceCharacteristics, ShimShmMap, ShimShmLock, ShimShmBarrier, ShimShmUnmap, ShimFetch,
    ShimUnfetch,
};

// SQLite hands in one block of szOsFile bytes: the ShimFile takes the front, and the base's file
// starts right behind it at file + 1.
int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<ShimFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->name = name ? name : "";
  // The base gets the null name itself, which is how SQLite asks for a temporary file; only the
  // shim's own copy turns it into "", so that BaseName has a string to search.
  int rc = base->xOpen(base, name, file->real, flags, outFlags);
  // SQLite closes a file whose methods are set, even when the open failed.
  f->pMethods = file->real->pMethods ? &kShimIo : nullptr;
  return rc;
}

// Everything else is the base VFS's.
int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) { return base->xDelete(base, name, syncDir); }
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int ShimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return base->xFullPathname(base, name, size, out);
}
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void ShimDlError(sqlite3_vfs*, int size, char* out) { base->xDlError(base, size, out); }
void (*ShimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return base->xDlSym(base, handle, symbol); }
void ShimDlClose(sqlite3_vfs*, void* handle) { base->xDlClose(base, handle); }
int ShimRandomness(sqlite3_vfs*, int size, char* out) { return base->xRandomness(base, size, out); }
int ShimSleep(sqlite3_vfs*, int microseconds) { return base->xSleep(base, microseconds); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int ShimGetLastError(sqlite3_vfs*, int size, char* out) { return base->xGetLastError(base, size, out); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base->xCurrentTimeInt64(base, out); }
int ShimSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return base->xSetSystemCall(base, name, call);
}
sqlite3_syscall_ptr ShimGetSystemCall(sqlite3_vfs*, const char* name) { return base->xGetSystemCall(base, name); }
const char* ShimNextSystemCall(sqlite3_vfs*, const char* name) { return base->xNextSystemCall(base, name); }

// The last component of a path, for the descriptions of faults.
const char* BaseName(const char* path) {
  // "/tmp/board.db-wal" gives "board.db-wal"; a path without a slash, such as the "" of a
  // temporary file, comes back whole.
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// The present default is looked up before the shim is registered; the other way round the shim
// would find itself and forward its calls to itself.
FaultVfs::FaultVfs() {
  sqlite3_initialize();
  base_ = sqlite3_vfs_find(nullptr);
  base = base_;
  active = this;
  // The version tells SQLite which later methods it may call: xCurrentTimeInt64 came with 2, the
  // system-call methods with 3. A base of version 2 keeps the shim at 2, so SQLite does not call a
  // forwarder whose target the base lacks.
  vfs_.iVersion = base_->iVersion < 3 ? base_->iVersion : 3;
  vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + base_->szOsFile;
  vfs_.mxPathname = base_->mxPathname;
  vfs_.zName = "qwk-fault";
  vfs_.xOpen = ShimOpen;
  vfs_.xDelete = ShimDelete;
  vfs_.xAccess = ShimAccess;
  vfs_.xFullPathname = ShimFullPathname;
  vfs_.xDlOpen = ShimDlOpen;
  vfs_.xDlError = ShimDlError;
  vfs_.xDlSym = ShimDlSym;
  vfs_.xDlClose = ShimDlClose;
  vfs_.xRandomness = ShimRandomness;
  vfs_.xSleep = ShimSleep;
  vfs_.xCurrentTime = ShimCurrentTime;
  vfs_.xGetLastError = ShimGetLastError;
  vfs_.xCurrentTimeInt64 = ShimCurrentTimeInt64;
  vfs_.xSetSystemCall = ShimSetSystemCall;
  vfs_.xGetSystemCall = ShimGetSystemCall;
  vfs_.xNextSystemCall = ShimNextSystemCall;
  // The 1 makes the shim the default at once, so this comes after the fields are filled.
  sqlite3_vfs_register(&vfs_, 1);
}

FaultVfs::~FaultVfs() {
  // The base VFS is the default again; connections still open on the shim
  // would outlive it, so their owners close them first.
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(base_, 1);
  active = nullptr;
}

// remaining_ is the number of writes that still pass: nth 1 stores 0 and the next write fails, nth
// 3 stores 2 and the third fails. An nth below 1 arms nothing but still clears the record of
// earlier firings.
void FaultVfs::FailNthWrite(int nth, FaultError error, bool sticky) {
  armed_ = nth >= 1;
  remaining_ = nth - 1;
  error_ = error;
  sticky_ = sticky;
  firedAt_.clear();
}

bool FaultVfs::WriteFails(const char* file, FaultError* error) {
  int number = ++writes_;
  if (!armed_) return false;
  // Once this is down to 0 it stays there, so a sticky fault fails each write from then on.
  if (remaining_ > 0) {
    --remaining_;
    return false;
  }
  // _exit runs no destructors or exit handlers and flushes no streams, so buffered data is lost as
  // in a real crash.
  if (error_ == FaultError::Crash) _exit(kCrashExitCode);
  if (!sticky_) armed_ = false;
  *error = error_;
  // Taken before the entry is added, so onFault runs once for each arming, even a sticky one, and
  // already sees fired() at 1. The number in the entry counts from construction or ResetCount, so
  // it can differ from nth.
  bool first = firedAt_.empty();
  firedAt_.push_back(StringPrintf("store write #%d to %s: %s", number, BaseName(file), FaultErrorName(error_)));
  if (first && onFault) onFault();
  return true;
}

}  // namespace qwk
