// Opening a board's databases for reading wherever possible (see sqlite_open.h).
#include "platform/sqlite_open.h"

#include <unistd.h>

namespace qwk {

namespace {

// The path as a file: URI, with the characters a URI gives meaning escaped.
std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

// Reads the schema: proves the file a database that can be read. The
// primary result code, SQLITE_OK when readable.
int Probe(sqlite3* db, int busyMs, std::string* error) {
  sqlite3_busy_timeout(db, busyMs);
  char* message = nullptr;
  int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
  if (rc != SQLITE_OK) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc & 0xFF;
}

}  // namespace

Status OpenStoreDatabase(const std::string& path, bool create, int busyMs, StoreDatabase* opened) {
  *opened = StoreDatabase{};
  sqlite3* db = nullptr;
  std::string error;
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  int probe = rc == SQLITE_OK ? Probe(db, busyMs, &error) : rc;
  if (probe == SQLITE_OK) {
    opened->db = db;
    opened->readOnly = sqlite3_db_readonly(db, "main") == 1;
    return Status::OK();
  }
  if (error.empty()) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  db = nullptr;
  Status failed = probe == SQLITE_NOTADB || probe == SQLITE_CORRUPT ? Status::Corruption(error)
                                                                    : Status::IOError(error);
  // A file that can be read where nothing can be written beside it: the
  // unchanging file's open. Not for a busy store or one that is no database.
  bool cannotWriteBeside = probe == SQLITE_CANTOPEN || probe == SQLITE_READONLY || probe == SQLITE_IOERR ||
                           probe == SQLITE_PERM;
  if (!cannotWriteBeside || access(path.c_str(), R_OK) != 0) return failed;
  std::string uri = FileUri(path) + "?mode=ro&immutable=1";
  rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  std::string second;
  if (rc == SQLITE_OK && Probe(db, busyMs, &second) == SQLITE_OK) {
    opened->db = db;
    opened->readOnly = true;
    return Status::OK();
  }
  sqlite3_close_v2(db);
  return failed;
}

}  // namespace qwk
