// Opening a board's SQLite databases so that reads work wherever the files
// can be read. A database in WAL mode is read through its -shm file beside
// it; in a read-only directory without one, an ordinary open reads nothing
// (every statement fails). Such a database is then opened read-only as an
// unchanging file (SQLite's immutable open), which serves every read; writes
// fail, and are reported by whoever makes them.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qwk {

struct StoreOpen {
  sqlite3* db = nullptr;
  bool readOnly = false;  // writes will fail
  std::string error;      // why it could not be opened (db is then null)
};

// Opens the database at `path` (made when `create` and missing), with a busy
// timeout of `busyMs`. The connection is proven readable (its schema is
// read) before it is returned.
StoreOpen OpenStoreDatabase(const std::string& path, bool create, int busyMs);

}  // namespace qwk
