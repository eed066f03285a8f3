// A fault-injecting SQLite VFS for tests, the record store's counterpart of
// FaultDos (testing/fault_dos.h), in the manner of SQLite's own test VFS: a
// shim over the default VFS that passes every call through, counts the
// writes SQLite hands to its files (the database, its WAL and journal, a
// network's record-file pair) and makes the Nth of them fail as a full or a
// failing disk makes it fail. The board's store then meets the error where
// it meets it in the field, inside its own statements (SQLITE_FULL,
// SQLITE_IOERR_WRITE), and answers its request as it would.
//
// While a FaultVfs exists it is SQLite's default VFS: every connection
// opened from then on (sqlite3_open_v2 without a VFS name) goes through it;
// connections opened before keep the VFS they had. One at a time.
//
// How a write fails (FaultError of fault_dos.h):
//   NoRoom        the first half of the bytes reaches the file, then
//                 SQLITE_FULL, as the disk fills up mid-page
//   IoError       nothing is written, SQLITE_IOERR_WRITE
//   AccessDenied  as IoError
//   Crash         the process ends at once (kCrashExitCode) before the write
// A fault is armed for one write or, `sticky`, for that write and every
// later one, as a full disk stays full. Reads, syncs and locks never fail.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/fault_dos.h"

namespace qwk {

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Arms a fault: the `nth` write from now (1 = the next one) fails with
  // `error`. Arming again replaces the armed fault.
  void FailNthWrite(int nth, FaultError error, bool sticky = false);
  void Disarm() { armed_ = false; }
  // Writes seen since construction (or ResetCount).
  int writes() const { return writes_; }
  void ResetCount() { writes_ = 0; }
  // How many writes the armed fault has failed, and where
  // ("store write #3 to board.db-wal: no room").
  int fired() const { return static_cast<int>(firedAt_.size()); }
  const std::vector<std::string>& firedAt() const { return firedAt_; }
  // Called as an armed fault first fires: a test makes the file layer's
  // disk full at the same moment.
  std::function<void()> onFault;

  // For the files this VFS opens: counts a write to `file` and tells
  // whether it must fail, and how.
  bool WriteFails(const char* file, FaultError* error);

 private:
  sqlite3_vfs vfs_ = {};
  sqlite3_vfs* base_ = nullptr;
  bool armed_ = false;
  int remaining_ = 0;
  FaultError error_ = FaultError::IoError;
  bool sticky_ = false;
  int writes_ = 0;
  std::vector<std::string> firedAt_;
};

}  // namespace qwk
