// Opening a board's SQLite databases so that reads work wherever the files
// can be read. A database in WAL mode is read through its -shm file beside
// it; in a read-only directory without one, an ordinary open reads nothing
// (every statement fails). Such a database is then opened read-only as an
// unchanging file (SQLite's immutable open), which serves every read; writes
// fail, and are reported by whoever makes them.
#pragma once

#include <sqlite3.h>

#include <string>

#include "support/status.h"

namespace qwk {

// An opened store: the connection (the caller's to close) and whether
// writes will fail.
struct StoreDatabase {
  sqlite3* db = nullptr;
  bool readOnly = false;
};

// Opens the database at `path` (made when `create` and missing), with a busy
// timeout of `busyMs`, into *opened. The connection is proven readable (its
// schema is read) before it is given. OK, or (opened->db null) Corruption
// when the file is no database or a damaged one, IOError when it cannot be
// opened or read; the message is SQLite's reason.
Status OpenStoreDatabase(const std::string& path, bool create, int busyMs, StoreDatabase* opened);

}  // namespace qwk
