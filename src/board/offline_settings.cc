// A caller's offline settings in board.db (see offline_settings.h).
#include "board/offline_settings.h"

#include <cstdlib>

#include "board/board.h"
#include "platform/caller_record.h"

namespace qwk::board {

namespace {

// Keeps each caller's offline settings in a table of board.db and carries them to and from the
// caller record. At log-on FillOfflineSettings loads the row and puts the board's limits where the
// caller has none; at log-off TakeBackOfflineSettings stores the mask of conferences left if it
// changed. Loading works without the table or a row and gives defaults, while saving creates the
// table first. NULL in a limit column means unset, which differs from 0, no limit.
constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS caller_offline ("
    "  name TEXT PRIMARY KEY COLLATE NOCASE,"
    "  options INTEGER NOT NULL DEFAULT 0,"
    "  area_limit INTEGER,"
    "  packet_limit INTEGER,"
    "  left_mask INTEGER NOT NULL DEFAULT 0)";

// Owns one prepared statement for its scope. If preparing fails, `s` stays null, which callers can
// test and sqlite3_finalize accepts.
struct Query {
  sqlite3_stmt* s = nullptr;
  Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Query() { sqlite3_finalize(s); }
};

// A setting that is empty, has trailing characters or exceeds 32 bits counts as 0, no limit: "500"
// gives 500, "500x" gives 0.
uint32_t LimitSetting(Board& board, const char* key) {
  std::string text = board.Setting(key, "0");
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

OfflineSettings LoadOfflineSettings(Board& board, const std::string& name) {
  OfflineSettings settings;
  Query q(board.db(), "SELECT options, area_limit, packet_limit, left_mask FROM caller_offline WHERE name = ?1");
  if (!q.s) return settings;  // a board without the table: every caller has the defaults
  sqlite3_bind_text(q.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(q.s) != SQLITE_ROW) return settings;
  settings.options = static_cast<uint8_t>(sqlite3_column_int(q.s, 0));
  // The type is asked first because SQLite reads a NULL column as 0, which would turn "use the
  // board's limit" into "no limit".
  if (sqlite3_column_type(q.s, 1) != SQLITE_NULL) settings.areaLimit = static_cast<uint32_t>(sqlite3_column_int64(q.s, 1));
  if (sqlite3_column_type(q.s, 2) != SQLITE_NULL) {
    settings.packetLimit = static_cast<uint32_t>(sqlite3_column_int64(q.s, 2));
  }
  settings.leftMask = static_cast<uint64_t>(sqlite3_column_int64(q.s, 3));
  return settings;
}

bool SaveOfflineSettings(Board& board, const std::string& name, const OfflineSettings& settings, std::string* error) {
  if (!board.Exec(kTable, error)) return false;
  Query q(board.db(),
          "INSERT INTO caller_offline (name, options, area_limit, packet_limit, left_mask) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(name) DO UPDATE SET options = ?2, area_limit = ?3, packet_limit = ?4, left_mask = ?5");
  sqlite3_bind_text(q.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(q.s, 2, settings.options);
  // A parameter left unbound is NULL in SQLite, so an unset limit is stored as NULL and an update
  // also clears an earlier one.
  if (settings.areaLimit) sqlite3_bind_int64(q.s, 3, *settings.areaLimit);
  if (settings.packetLimit) sqlite3_bind_int64(q.s, 4, *settings.packetLimit);
  sqlite3_bind_int64(q.s, 5, static_cast<int64_t>(settings.leftMask));
  if (sqlite3_step(q.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(board.db());
    return false;
  }
  return true;
}

uint32_t BoardAreaLimit(Board& board) { return LimitSetting(board, "area-limit"); }
uint32_t BoardPacketLimit(Board& board) { return LimitSetting(board, "packet-limit"); }

void FillOfflineSettings(Board& board, const std::string& name, uint8_t* callerRecord) {
  OfflineSettings settings = LoadOfflineSettings(board, name);
  CallerRecord r(callerRecord);
  r.SetOfflineOptions(settings.options);
  uint32_t area = settings.areaLimit ? *settings.areaLimit : BoardAreaLimit(board);
  // The record takes 16 bits here. A board limit of 100000 becomes 65535; the bare cast would make
  // it 34464.
  r.SetAreaLimit(static_cast<uint16_t>(area > kMaxAreaLimit ? kMaxAreaLimit : area));
  r.SetPacketLimit(settings.packetLimit ? *settings.packetLimit : BoardPacketLimit(board));
  r.SetLeftMask(settings.leftMask);
}

bool TakeBackOfflineSettings(Board& board, const std::string& name, const uint8_t* callerRecord, std::string* error) {
  // The whole row is loaded again so that only the mask changes and the caller's options and
  // limits are saved as they were.
  OfflineSettings settings = LoadOfflineSettings(board, name);
  uint64_t left = CallerRecord(const_cast<uint8_t*>(callerRecord)).leftMask();
  // Nothing is written when the mask is unchanged, so a caller with defaults does not get a row
  // just by logging on.
  if (left == settings.leftMask) return true;
  settings.leftMask = left;
  return SaveOfflineSettings(board, name, settings, error);
}

}  // namespace qwk::board
