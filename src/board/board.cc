/*
 * Keeps a board's callers, password hashes, failed log-ons, settings and conference names in the
 * SQLite file board.db, and copies the conference names into shared.mem for the doors. Open or
 * Create has to succeed first: both end in OpenDatabase, which sets the directory and the handle
 * db_ that the queries share. A query prepares a short-lived Statement, binds its values and steps
 * it, and changes that span several tables run in one transaction. Methods that report failure
 * return false with the reason in *error. The free functions at the end convert bit masks to and
 * from number lists, and text to JSON.
 */
#include "board/board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>

#include "board/terminal_text.h"
#include "platform/kernel_layouts.h"
#include "platform/sqlite_open.h"
#include "platform/shared_memory.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Run at every writable open. IF NOT EXISTS adds tables an older board lacks but never alters one
// it has, so a column added here does not reach existing boards. The NOCASE keys make "Ann" and
// "ANN" one caller in lookups and conflicts alike; SQLite folds ASCII letters only.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS callers (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  second_name TEXT NOT NULL DEFAULT '',
  stem TEXT NOT NULL,
  read_mask INTEGER NOT NULL DEFAULT 1,
  exclude_mask INTEGER NOT NULL DEFAULT 0,
  library_mask INTEGER NOT NULL DEFAULT 1,
  flags INTEGER NOT NULL DEFAULT 0,
  bulletin_file INTEGER NOT NULL DEFAULT 0,
  message_base_day INTEGER NOT NULL DEFAULT 0,
  message_base_time INTEGER NOT NULL DEFAULT 0,
  bulletin_time INTEGER NOT NULL DEFAULT 0,
  file_pointer INTEGER NOT NULL DEFAULT 0
);
-- Apart from callers: a board made before passwords opens as it was, and
-- its callers have none until the sysop gives them one.
CREATE TABLE IF NOT EXISTS caller_passwords (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  hash TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS logon_failures (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  count INTEGER NOT NULL,
  last_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS board_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS conferences (
  number INTEGER PRIMARY KEY CHECK (number BETWEEN 0 AND 63),
  name TEXT NOT NULL
);
)sql";

// Owns one prepared statement for the length of a scope. When preparing fails, for instance
// because a table is missing, s stays null; SQLite then answers a step with SQLITE_MISUSE, which
// is neither ROW nor DONE, so callers fall into their failure or fallback branch. Pass it by
// reference: a copy would finalize the same statement twice.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be gone before the step. Parameters
  // count from 1, columns from 0.
  void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
  std::string ColumnText(int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    // A NULL column comes back as a null pointer, from which a std::string must not be built.
    return t ? reinterpret_cast<const char*>(t) : "";
  }
};

// The column numbers follow the order of kCallerColumns, so q has to be a SELECT of exactly that
// list, standing on a row. The masks are stored as signed 64-bit integers: bit 63 shows as a
// negative number in the database and is restored by the cast.
void ReadCaller(Statement& q, Caller* c) {
  c->name = q.ColumnText(0);
  c->secondName = q.ColumnText(1);
  c->stem = q.ColumnText(2);
  c->readMask = static_cast<uint64_t>(sqlite3_column_int64(q.s, 3));
  c->excludeMask = static_cast<uint64_t>(sqlite3_column_int64(q.s, 4));
  c->libraryMask = static_cast<uint32_t>(sqlite3_column_int64(q.s, 5));
  c->flags = sqlite3_column_int(q.s, 6);
  c->bulletinFile = sqlite3_column_int(q.s, 7) != 0;
  c->messageBaseDay = sqlite3_column_int(q.s, 8);
  c->messageBaseTime = sqlite3_column_int(q.s, 9);
  c->bulletinTime = sqlite3_column_int64(q.s, 10);
  c->filePointer = sqlite3_column_int(q.s, 11);
}

// Parameter n is column n of kCallerColumns, counted from 1. AddCaller and UpdateCaller both rely
// on these numbers, so a new column has to be added here, in ReadCaller, in the list and in both
// statements.
void BindCaller(Statement& q, const Caller& c) {
  q.Text(1, c.name);
  q.Text(2, c.secondName);
  q.Text(3, c.stem);
  q.Int(4, static_cast<int64_t>(c.readMask));
  q.Int(5, static_cast<int64_t>(c.excludeMask));
  q.Int(6, c.libraryMask);
  q.Int(7, c.flags);
  q.Int(8, c.bulletinFile ? 1 : 0);
  q.Int(9, c.messageBaseDay);
  q.Int(10, c.messageBaseTime);
  q.Int(11, c.bulletinTime);
  q.Int(12, c.filePointer);
}

constexpr const char* kCallerColumns =
    "name, second_name, stem, read_mask, exclude_mask, library_mask, flags, bulletin_file, "
    "message_base_day, message_base_time, bulletin_time, file_pointer";

}  // namespace

Board::~Board() { Close(); }

// sqlite3_close refuses while statements are still open. The error text is then read first,
// because sqlite3_close_v2 gives the handle up and lets SQLite free it once those statements are
// finalized. db_ is null afterwards either way, so a second call, such as the destructor's, does
// nothing and returns true.
bool Board::Close(std::string* error) {
  if (!db_) return true;
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot close " + Path("board.db").str() + ": " + sqlite3_errmsg(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  db_ = nullptr;
  return true;
}

bool Board::OpenDatabase(const LinuxPath& dir, bool create, std::string* error) {
  // The board's own paths are absolute: the door's DOS names are resolved
  // against BOARD/door, where a relative BOARD would name the wrong place.
  std::error_code ec;
  // From /srv, "./x/../main/" becomes "/srv/main/", and the loop below drops the last slash; a
  // lone "/" is kept.
  std::string absolute = std::filesystem::absolute(dir.str(), ec).lexically_normal().string();
  if (ec) absolute = dir.str();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  dir_ = LinuxPath(absolute);
  std::string path = Path("board.db").str();
  // Readable also in a read-only directory; then only the reading verbs work.
  StoreDatabase opened;
  Status status = OpenStoreDatabase(path, create, 5000, &opened);
  if (!status.ok()) {
    *error = "the record store " + path + " cannot be read: " + status.message();
    return false;
  }
  db_ = opened.db;
  // Setting the journal mode and creating tables both write, so a read-only store is used with the
  // tables it has.
  if (opened.readOnly) return true;
  if (!Exec("PRAGMA journal_mode=WAL;", error) || !Exec(kSchema, error)) {
    *error = path + " is not a usable board database: " + *error;
    return false;
  }
  // A stem names the caller's pointer files, so no two callers share one
  // (DOS names carry no case). A board made before this rule may hold
  // callers sharing a stem: it then goes without the index until they are
  // parted ('mirlow user stem'); AddCaller and SetStem check all the same,
  // and such a caller is not logged on (CallersSharingStem).
  std::string ignored;
  Exec("CREATE UNIQUE INDEX IF NOT EXISTS callers_stem ON callers (stem COLLATE NOCASE);", &ignored);
  return true;
}

// The two checks come first to give plainer messages than SQLite would, and create is passed as
// false so that a mistyped directory does not become a new board.
bool Board::Open(const LinuxPath& dir, std::string* error) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "no board at " + dir.str();
    return false;
  }
  if (access((dir.str() + "/board.db").c_str(), F_OK) != 0) {
    *error = dir.str() + " is not a board (no board.db); make one with 'mirlow init'";
    return false;
  }
  return OpenDatabase(dir, false, error);
}

bool Board::Create(const LinuxPath& dir, std::string* error) { return OpenDatabase(dir, true, error); }

// Runs one or more statements that return nothing of interest. The message is allocated by SQLite
// and has to go back through sqlite3_free, which accepts null. error must not be null, which is
// why callers who do not care pass a string named ignored.
bool Board::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    *error = message ? message : "unknown database error";
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Both comparisons ignore case: the stem by its COLLATE clause, the name by the collation of its
// column. The caller named in except is thus left out however the name is typed.
std::vector<std::string> Board::CallersWithStem(const std::string& stem, const std::string& except) {
  std::vector<std::string> names;
  Statement q(db_, "SELECT name FROM callers WHERE stem = ?1 COLLATE NOCASE AND name <> ?2 ORDER BY name");
  q.Text(1, stem);
  q.Text(2, except);
  while (sqlite3_step(q.s) == SQLITE_ROW) names.push_back(q.ColumnText(0));
  return names;
}

std::vector<std::string> Board::CallersSharingStem(const Caller& caller) {
  return CallersWithStem(caller.stem, caller.name);
}

bool Board::SetStem(const std::string& name, const std::string& stem, std::string* error) {
  std::vector<std::string> holders = CallersWithStem(stem, name);
  if (!holders.empty()) {
    *error = "the stem " + stem + " is " + holders[0] + "'s";
    return false;
  }
  Statement q(db_, "UPDATE callers SET stem = ?1 WHERE name = ?2");
  q.Text(1, stem);
  q.Text(2, name);
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  // An UPDATE that matches no row also ends in SQLITE_DONE, so only the count of changed rows
  // tells an unknown name from a success.
  if (sqlite3_changes(db_) != 1) {
    *error = "the board has no caller named '" + name + "'";
    return false;
  }
  // The index can be made once the last shared stem is parted.
  std::string ignored;
  Exec("CREATE UNIQUE INDEX IF NOT EXISTS callers_stem ON callers (stem COLLATE NOCASE);", &ignored);
  return true;
}

bool Board::AddCaller(const Caller& caller, std::string* error) {
  std::vector<std::string> holders = CallersWithStem(caller.stem);
  if (!holders.empty()) {
    *error = "the stem " + caller.stem + " is already " + holders[0] + "'s (give another with --stem)";
    return false;
  }
  std::string sql = std::string("INSERT INTO callers (") + kCallerColumns +
                    ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
  Statement q(db_, sql.c_str());
  BindCaller(q, caller);
  int rc = sqlite3_step(q.s);
  // The stem was free a moment ago, but another process may have added a caller since, and the
  // name has not been checked yet. The table's keys decide, and looking the name up afterwards
  // tells which of the two clashed.
  if (rc == SQLITE_CONSTRAINT) {
    Caller existing;
    *error = FindCaller(caller.name, &existing) ? "a caller named '" + caller.name + "' already exists"
                                                : "the stem " + caller.stem + " is already another caller's";
    return false;
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

// The stem is bound as ?3 but deliberately absent from the SET list: it changes only through
// SetStem, which checks for other holders. Because the name matches without case and is written
// back, this can also change its capitals.
bool Board::UpdateCaller(const Caller& caller, std::string* error) {
  Statement q(db_,
              "UPDATE callers SET name=?1, second_name=?2, read_mask=?4, exclude_mask=?5, "
              "library_mask=?6, flags=?7, bulletin_file=?8, message_base_day=?9, "
              "message_base_time=?10, bulletin_time=?11, file_pointer=?12 WHERE name=?1");
  BindCaller(q, caller);
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

// *out is left as it was when no row matches, so read it only after true.
bool Board::FindCaller(const std::string& name, Caller* out) {
  std::string sql = std::string("SELECT ") + kCallerColumns + " FROM callers WHERE name = ?";
  Statement q(db_, sql.c_str());
  q.Text(1, name);
  if (sqlite3_step(q.s) != SQLITE_ROW) return false;
  ReadCaller(q, out);
  return true;
}

std::vector<Caller> Board::Callers() {
  std::vector<Caller> all;
  std::string sql = std::string("SELECT ") + kCallerColumns + " FROM callers ORDER BY name";
  Statement q(db_, sql.c_str());
  while (sqlite3_step(q.s) == SQLITE_ROW) {
    Caller c;
    ReadCaller(q, &c);
    all.push_back(c);
  }
  return all;
}

// The tables other than callers that keep a row a caller, keyed by the
// caller's name; a board may lack those made on first use.
constexpr const char* kCallerTables[] = {"caller_passwords", "logon_failures", "caller_offline"};

bool Board::HasTable(const char* table) {
  Statement q(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  q.Text(1, table);
  return sqlite3_step(q.s) == SQLITE_ROW;
}

// Deletes a caller's rows when newName is null, otherwise renames them, in all tables or in none.
// BEGIN IMMEDIATE takes the write lock at the start, so no other writer comes between the
// statements. A name without rows is no error here.
bool Board::ChangeCallerRows(const std::string& name, const std::string* newName, std::string* error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  std::vector<std::string> statements;
  const std::string verb = newName ? "UPDATE " : "DELETE FROM ";
  const std::string change = newName ? " SET name = ?2" : "";
  statements.push_back(verb + "callers" + change + " WHERE name = ?1");
  for (const char* table : kCallerTables) {
    // Failed log-ons are forgotten with the old name.
    const bool forget = newName && std::string(table) == "logon_failures";
    // A statement on a missing table would not prepare, and its failed step would roll everything
    // back; hence the HasTable test. On a rename, caller_passwords gets "UPDATE caller_passwords
    // SET name = ?2 WHERE name = ?1", while logon_failures gets "DELETE FROM logon_failures WHERE
    // name = ?1".
    if (HasTable(table)) statements.push_back((forget ? "DELETE FROM " : verb) + table + (forget ? "" : change) + " WHERE name = ?1");
  }
  for (const std::string& sql : statements) {
    Statement q(db_, sql.c_str());
    q.Text(1, name);
    // The DELETE for logon_failures has no ?2. SQLite answers that bind with SQLITE_RANGE, which
    // Text passes over, and the statement still runs.
    if (newName) q.Text(2, *newName);
    if (sqlite3_step(q.s) != SQLITE_DONE) {
      *error = sqlite3_errmsg(db_);
      std::string ignored;
      Exec("ROLLBACK", &ignored);
      return false;
    }
  }
  return Exec("COMMIT", error);
}

bool Board::RemoveCaller(const std::string& name, std::string* error) { return ChangeCallerRows(name, nullptr, error); }

bool Board::RenameCaller(const std::string& name, const std::string& newName, std::string* error) {
  Caller other;
  // Changing "ann" to "Ann" finds the caller's own row, since names match without case; the second
  // test lets that through and refuses only another caller's name.
  if (FindCaller(newName, &other) && !EqualNoCase(other.name.c_str(), name.c_str())) {
    *error = "a caller named '" + other.name + "' already exists";
    return false;
  }
  return ChangeCallerRows(name, &newName, error);
}

bool Board::RemoveConference(int number, std::string* error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement q(db_, "DELETE FROM conferences WHERE number = ?1");
  q.Int(1, number);
  Statement masks(db_, "UPDATE callers SET read_mask = read_mask & ~?1, exclude_mask = exclude_mask & ~?1");
  // number has to be 0 to 63, as a wider shift is undefined. For conference 3 the bound value is
  // 8, so a read_mask of 9 becomes 1. Clearing the bit keeps a later conference with the same
  // number from inheriting the old access.
  masks.Int(1, static_cast<int64_t>(uint64_t{1} << number));
  if (sqlite3_step(q.s) != SQLITE_DONE || sqlite3_step(masks.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    std::string ignored;
    Exec("ROLLBACK", &ignored);
    return false;
  }
  // The deletion is committed before it is published, so false may also mean that the database has
  // changed and only the shared table has not.
  return Exec("COMMIT", error) && PublishConferences(error);
}

bool Board::AddConference(int number, const std::string& name, std::string* error) {
  // Each conference is one bit of the callers' 64-bit masks, which sets this range.
  if (number < 0 || number > 63) {
    *error = "a conference number is 0 to 63";
    return false;
  }
  if (name.empty() || name.size() > 29) {
    *error = "a conference name has 1 to 29 characters";
    return false;
  }
  // A number already in use gets the new name; the callers' masks are not touched.
  Statement q(db_, "INSERT OR REPLACE INTO conferences (number, name) VALUES (?, ?)");
  q.Int(1, number);
  q.Text(2, name);
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return PublishConferences(error);
}

std::vector<std::pair<int, std::string>> Board::Conferences() {
  std::vector<std::pair<int, std::string>> all;
  Statement q(db_, "SELECT number, name FROM conferences ORDER BY number");
  while (sqlite3_step(q.s) == SQLITE_ROW) all.push_back({sqlite3_column_int(q.s, 0), q.ColumnText(1)});
  return all;
}

bool Board::PublishConferences(std::string* error) {
  SharedMemory shared;
  if (!shared.Open(Path("shared.mem").str(), error)) return false;
  // Doors on other lines read the table while this log-on publishes it:
  // it is made apart and only the entries that differ are written, so that
  // a table that did not change is never seen cleared or half-written (a
  // door that found a conference without a name would refuse a caller's
  // reply to it).
  std::vector<uint8_t> fresh(kConferenceCount * kConferenceEntrySize, 0);
  // fresh starts as zeros, so a conference no longer in the database compares unequal to its old
  // entry and is wiped. The range test keeps a number beyond the shared table from writing outside
  // the buffer.
  for (const auto& [n, name] : Conferences()) {
    if (n >= 0 && n < static_cast<int>(kConferenceCount)) {
      PutTextField(&fresh[n * kConferenceEntrySize], kConferenceEntrySize, name.c_str());
    }
  }
  uint8_t* table = shared.SystemRecord() + kConferenceTableOffset;
  for (size_t n = 0; n < kConferenceCount; ++n) {
    uint8_t* entry = table + n * kConferenceEntrySize;
    const uint8_t* wanted = &fresh[n * kConferenceEntrySize];
    if (std::memcmp(entry, wanted, kConferenceEntrySize) != 0) std::memcpy(entry, wanted, kConferenceEntrySize);
  }
  return true;
}

int Board::LineCount() {
  SharedMemory shared;
  std::string error;
  // A board whose shared memory cannot be opened counts as having 0 lines.
  return shared.Open(Path("shared.mem").str(), &error) ? shared.lines() : 0;
}

std::string Board::PasswordHash(const std::string& name) {
  Statement q(db_, "SELECT hash FROM caller_passwords WHERE name = ?1");
  q.Text(1, name);
  return sqlite3_step(q.s) == SQLITE_ROW ? q.ColumnText(0) : std::string();
}

bool Board::SetPasswordHash(const std::string& name, const std::string& hash, std::string* error) {
  // excluded.hash is the value the INSERT brought, so one statement serves for the first password
  // and for a change.
  Statement q(db_, "INSERT INTO caller_passwords (name, hash) VALUES (?1, ?2) "
                   "ON CONFLICT (name) DO UPDATE SET hash = excluded.hash");
  q.Text(1, name);
  q.Text(2, hash);
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

int Board::AddLogonFailure(const std::string& name) {
  // Rows of names tried long ago are removed as new ones come.
  Statement old(db_, "DELETE FROM logon_failures WHERE last_at < unixepoch() - 86400");
  sqlite3_step(old.s);
  // A first failure inserts 1 and later ones add to it; RETURNING hands back the new count without
  // a second query that another line could get in front of. Each failure renews last_at, so the
  // count lasts until a day has passed without one.
  Statement q(db_, "INSERT INTO logon_failures (name, count, last_at) VALUES (?1, 1, unixepoch()) "
                   "ON CONFLICT (name) DO UPDATE SET count = count + 1, last_at = unixepoch() RETURNING count");
  q.Text(1, name);
  // A store that cannot count still slows the caller, as a first failure.
  return sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int(q.s, 0) : 1;
}

void Board::ClearLogonFailures(const std::string& name) {
  Statement q(db_, "DELETE FROM logon_failures WHERE name = ?1");
  q.Text(1, name);
  sqlite3_step(q.s);
}

std::string Board::Setting(const std::string& key, const std::string& fallback) {
  Statement q(db_, "SELECT value FROM board_settings WHERE key = ?1");
  q.Text(1, key);
  // The fallback stands in only for a missing row: a setting stored as empty text comes back
  // empty.
  return sqlite3_step(q.s) == SQLITE_ROW ? q.ColumnText(0) : fallback;
}

bool Board::SetSetting(const std::string& key, const std::string& value, std::string* error) {
  Statement q(db_, "INSERT INTO board_settings (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  q.Text(1, key);
  q.Text(2, value);
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool ParseBitList(const std::string& text, int maxBit, uint64_t* mask) {
  *mask = 0;
  if (text.empty()) return true;
  size_t pos = 0;
  // The <= lets a comma at the end produce one more, empty item, which is refused. "0,3" gives 1 +
  // 8 = 9; "0,3," and "0,,3" give false. The mask may be partly filled after false. maxBit must
  // not exceed 63, the highest bit there is to shift to.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(pos, comma - pos);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return false;
    int bit = std::stoi(item);
    if (bit > maxBit) return false;
    *mask |= uint64_t{1} << bit;
    pos = comma + 1;
  }
  return true;
}

std::string BitList(uint64_t mask) {
  std::string out;
  // The reverse of ParseBitList, lowest bit first: 9 gives "0,3", and 0 gives empty text, which
  // ParseBitList reads back as 0.
  for (int i = 0; i < 64; ++i) {
    if (((mask >> i) & 1) == 0) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(i);
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // JSON is UTF-8; the board's text is code page 437.
  for (unsigned char c : Utf8FromCp437(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace qwk::board
