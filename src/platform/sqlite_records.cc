// The board's record store on SQLite (see sqlite_records.h for the tables,
// the keys and the semantics of each operation).
#include "platform/sqlite_records.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/records.h"
#include "platform/sqlite_open.h"
#include "support/status.h"
#include "support/le.h"
#include "support/reply_marks.h"

namespace qwk {

namespace {

// Fields the store reads to find a record's key.
constexpr uint32_t kEmailAddressee = 0, kEmailAddresseeWidth = 32;
constexpr uint32_t kMessageConference = 0, kMessageNumber = 2, kMessageSubject = 8, kMessageSubjectWidth = 60;
constexpr uint32_t kFileName = 2, kFileNameWidth = 14;
constexpr uint32_t kKeyTextWidth = kKeyBlockSize - kKeyTextOffset;  // 80

// One SQLite connection. Statements are prepared once and kept.
class Database {
 public:
  ~Database() { Close(); }

  // Opens `path`. `create`: make the file when it is missing. `keepWal`:
  // the connection leaves the -wal and -shm files beside the database when
  // it closes as the last one (SQLite's persistent WAL), so that the next
  // opener need not make them again and the directory holding the
  // database does not change with every open and close: a network's
  // subscription file lies beside the area directories and files whose
  // unchanged stamps let the door use its load of them again. The WAL is
  // cut to nothing whenever it is emptied (at that close, or when a
  // checkpoint let it start over), so that the next first opener has no
  // frames to read back. Every committed record is in the database or the
  // WAL either way. A failure
  // as OpenStoreDatabase gives it: the file cannot be opened or is not a
  // database.
  Status Open(const std::string& path, bool create, bool keepWal = false) {
    Close();
    // Proven readable, also in a read-only directory (sqlite_open.h).
    StoreDatabase opened;
    QWK_RETURN_IF_ERROR(OpenStoreDatabase(path, create, kRecordBusyTimeoutMs, &opened));
    db_ = opened.db;
    readOnly_ = opened.readOnly;
    sqlite3_extended_result_codes(db_, 1);
    if (keepWal) {
      int keep = 1;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    }
    // WAL lets readers and one writer of several line processes work at
    // once; a database that cannot switch (read-only) still serves reads.
    // One round for the settings.
    if (!readOnly_) {
      Exec(keepWal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=0"
                   : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    }
    return Status::OK();
  }

  bool readOnly() const { return readOnly_; }

  void Close() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    readOnly_ = false;
  }

  bool open() const { return db_ != nullptr; }
  sqlite3* handle() { return db_; }

  bool Exec(const std::string& sql) {
    if (!db_) return false;
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // One statement of its own through the statement cache: no parse each
  // time (transaction control, run for every record of the message base).
  bool Run(const char* sql) {
    sqlite3_stmt* s = Prepare(sql);
    if (!s) return false;
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }

  bool HasTable(const std::string& name) {
    sqlite3_stmt* s = Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    if (!s) return false;
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
  }

  // A cached statement, reset and unbound; nullptr when it cannot be made.
  sqlite3_stmt* Prepare(const std::string& sql) {
    if (!db_) return nullptr;
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return nullptr;
    }
    statements_[sql] = s;
    return s;
  }

 private:
  bool readOnly_ = false;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// Statements run to their end; a reset at the end releases the read lock.
class Step {
 public:
  explicit Step(sqlite3_stmt* s) : s_(s) {}
  ~Step() {
    if (s_) sqlite3_reset(s_);
  }
  int Run() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }

 private:
  sqlite3_stmt* s_;
};

// A write of several statements as one: its own transaction, or a savepoint
// inside one that is open already. Rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db) : db_(db) {
    outer_ = db_.handle() && sqlite3_get_autocommit(db_.handle());
    // IMMEDIATE: the write lock is taken (waiting while another process
    // holds it) before anything is read, so the write never meets a
    // snapshot that another writer has made stale.
    begun_ = db_.Run(outer_ ? "BEGIN IMMEDIATE" : "SAVEPOINT record_write");
  }
  ~WriteTransaction() {
    if (!begun_ || done_) return;
    if (outer_) {
      db_.Run("ROLLBACK");
    } else {
      db_.Run("ROLLBACK TO record_write");
      db_.Run("RELEASE record_write");
    }
  }
  bool begun() const { return begun_; }
  bool Commit() {
    if (!begun_) return false;
    done_ = db_.Run(outer_ ? "COMMIT" : "RELEASE record_write");
    return done_;
  }

 private:
  Database& db_;
  bool outer_ = false, begun_ = false, done_ = false;
};

// The subject index of the message base: per conversation (by its seq) the
// conference, the message number and the subject in its matching form
// (support/reply_marks.h), so that a conversation is found by its subject
// without reading the base.
constexpr char kSubjectTable[] = "message_subjects";

bool CreateSubjectTable(Database& db) {
  return db.Exec("CREATE TABLE IF NOT EXISTS message_subjects"
                 " (seq INTEGER PRIMARY KEY, conference INTEGER NOT NULL, number INTEGER NOT NULL,"
                 " subject BLOB NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS message_subjects_by_subject"
                 " ON message_subjects (conference, subject);");
}

// The matching form of a conversation record's subject.
std::string IndexedSubject(const uint8_t* image, uint32_t length) {
  if (length <= kMessageSubject) return std::string();
  uint32_t width = length - kMessageSubject < kMessageSubjectWidth ? length - kMessageSubject : kMessageSubjectWidth;
  return SubjectForMatching(std::string(reinterpret_cast<const char*>(image + kMessageSubject),
                                        FieldLength(image + kMessageSubject, width)));
}

// Writes the index row of the conversation record `image` stored as `seq`.
bool IndexSubject(Database& db, int64_t seq, const uint8_t* image, uint32_t length) {
  // A row that says the same already (a response: the subject stays) is
  // left as it is, not written again.
  sqlite3_stmt* s = db.Prepare(
      "INSERT INTO message_subjects (seq, conference, number, subject) VALUES (?1, ?2, ?3, ?4)"
      " ON CONFLICT (seq) DO UPDATE SET conference = excluded.conference, number = excluded.number,"
      " subject = excluded.subject WHERE conference IS NOT excluded.conference OR number IS NOT excluded.number"
      " OR subject IS NOT excluded.subject");
  if (!s) return false;
  Step step(s);
  std::string subject = IndexedSubject(image, length);
  sqlite3_bind_int64(s, 1, seq);
  sqlite3_bind_int(s, 2, length >= kMessageConference + 2 ? DecodeFixed16(image + kMessageConference) : 0);
  sqlite3_bind_int(s, 3, length >= kMessageNumber + 2 ? DecodeFixed16(image + kMessageNumber) : 0);
  sqlite3_bind_blob(s, 4, subject.data(), static_cast<int>(subject.size()), SQLITE_TRANSIENT);
  return step.Run() == SQLITE_DONE;
}

// A board made before the subject index gets it: every conversation not yet
// in it is indexed, in one transaction (another line opening the board at
// the same moment finds the rows there and adds none).
bool BuildSubjectIndex(Database& db) {
  WriteTransaction t(db);
  if (!t.begun() || !CreateSubjectTable(db)) return false;
  sqlite3_stmt* s = db.Prepare(
      "SELECT m.seq, m.image FROM message_base m LEFT JOIN message_subjects i ON i.seq = m.seq"
      " WHERE i.seq IS NULL");
  if (!s) return false;
  std::vector<std::pair<int64_t, std::string>> rows;
  {
    Step step(s);
    while (step.Run() == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(s, 1);
      int size = sqlite3_column_bytes(s, 1);
      rows.emplace_back(sqlite3_column_int64(s, 0),
                        blob ? std::string(static_cast<const char*>(blob), static_cast<size_t>(size)) : "");
    }
  }
  for (const auto& [seq, image] : rows) {
    if (!IndexSubject(db, seq, reinterpret_cast<const uint8_t*>(image.data()), static_cast<uint32_t>(image.size()))) {
      return false;
    }
  }
  return t.Commit();
}

bool CreateRecordTable(Database& db, const std::string& table) {
  return db.Exec("CREATE TABLE IF NOT EXISTS " + table +
                 " (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL COLLATE NOCASE,"
                 " image BLOB NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS " + table + "_by_key ON " + table + " (key, seq);");
}

enum class KeyFrom { Addressee, Conversation, FileName, KeyBlock };

// The text of a key block, at most 80 bytes from offset 6.
std::string KeyBlockText(const void* key) {
  const auto* k = static_cast<const uint8_t*>(key);
  return std::string(reinterpret_cast<const char*>(k + kKeyTextOffset),
                     FieldLength(k + kKeyTextOffset, kKeyTextWidth));
}

// One keyed record file: a table and its cursor.
class RecordFile {
 public:
  RecordFile(Database* db, std::string table, KeyFrom keyFrom)
      : db_(db), table_(std::move(table)), keyFrom_(keyFrom), ordered_(keyFrom != KeyFrom::FileName),
        indexed_(keyFrom == KeyFrom::Conversation) {}

  void Forget() { state_ = State::None; }

  int16_t Carry(HostRequest* r) {
    switch (r->op) {
      case OpReadKey: return ReadKey(r);
      case OpReadFirst: return ReadFirst(r);
      case OpReadNext: return ReadNext(r);
      case OpReadSubject: return ReadSubject(r);
      case OpReadBefore: return ReadBefore(r);
      case OpInsert: return Insert(r);
      case OpUpdate: return Update(r);
      case OpDelete: return Delete();
      default: return 0;
    }
  }

 private:
  enum class State { None, At, End };

  // The key of a record image, or false when the image is too short for it.
  bool KeyOfImage(const uint8_t* image, uint32_t length, const void* keyBlock, std::string* key) const {
    switch (keyFrom_) {
      case KeyFrom::Addressee: {
        uint32_t width = length < kEmailAddresseeWidth ? length : kEmailAddresseeWidth;
        if (width == 0) return false;
        *key = std::string(reinterpret_cast<const char*>(image + kEmailAddressee),
                           FieldLength(image + kEmailAddressee, width));
        return true;
      }
      case KeyFrom::Conversation: {
        if (length < kMessageNumber + 2) return false;
        char text[24];
        std::snprintf(text, sizeof(text), "m%03u%05u", DecodeFixed16(image + kMessageConference),
                      DecodeFixed16(image + kMessageNumber));
        *key = text;
        return true;
      }
      case KeyFrom::FileName: {
        if (length <= kFileName) return false;
        uint32_t width = length - kFileName < kFileNameWidth ? length - kFileName : kFileNameWidth;
        *key = std::string(reinterpret_cast<const char*>(image + kFileName), FieldLength(image + kFileName, width));
        return true;
      }
      case KeyFrom::KeyBlock:
        if (!keyBlock) return false;
        *key = KeyBlockText(keyBlock);
        return true;
    }
    return false;
  }

  // How much of a record image is stored: a record of the kernel's own
  // files without its trailing zero bytes (an email is 8316 bytes, most of
  // them the unused rest of its text), which every read gives back, since a
  // read zeroes the capacity past the stored bytes. A pair's record is kept
  // whole.
  int StoredLength(const uint8_t* image, uint32_t length) const {
    if (keyFrom_ == KeyFrom::KeyBlock) return static_cast<int>(length);
    // Eight bytes at a time over the zeros, then byte by byte.
    while (length >= 8) {
      uint64_t word;
      std::memcpy(&word, image + length - 8, 8);
      if (word != 0) break;
      length -= 8;
    }
    while (length > 0 && image[length - 1] == 0) --length;
    return static_cast<int>(length);
  }

  std::string Columns() const { return "SELECT seq, key, image FROM " + table_ + " "; }
  std::string Order() const { return ordered_ ? " ORDER BY key, seq LIMIT 1" : " ORDER BY seq LIMIT 1"; }

  // Copies the row the statement stands on into the request's buffer and
  // moves the cursor there.
  int16_t Deliver(sqlite3_stmt* s, HostRequest* r, bool keyToBlock) {
    auto* buffer = static_cast<uint8_t*>(r->record);
    uint32_t capacity = *r->length;
    const void* blob = sqlite3_column_blob(s, 2);
    uint32_t size = static_cast<uint32_t>(sqlite3_column_bytes(s, 2));
    uint32_t n = size < capacity ? size : capacity;
    if (n > 0 && blob) std::memcpy(buffer, blob, n);
    if (capacity > n) std::memset(buffer + n, 0, capacity - n);
    state_ = State::At;
    seq_ = sqlite3_column_int64(s, 0);
    const unsigned char* key = sqlite3_column_text(s, 1);
    key_ = key ? reinterpret_cast<const char*>(key) : "";
    if (keyToBlock && r->key) {
      PutTextField(static_cast<uint8_t*>(r->key) + kKeyTextOffset, kKeyTextWidth, key_.c_str());
    }
    return 1;
  }

  static bool CanRead(const HostRequest* r) { return r->record && r->length; }

  int16_t ReadKey(HostRequest* r) {
    if (!CanRead(r) || !r->key) return 0;
    sqlite3_stmt* s = db_->Prepare(Columns() + "WHERE key = ?1 ORDER BY seq LIMIT 1");
    if (!s) return 0;
    Step step(s);
    std::string key = KeyBlockText(r->key);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (step.Run() != SQLITE_ROW) {
      state_ = State::None;
      return 0;
    }
    return Deliver(s, r, false);
  }

  int16_t ReadFirst(HostRequest* r) {
    if (!CanRead(r)) return 0;
    sqlite3_stmt* s = db_->Prepare(Columns() + Order());
    if (!s) return 0;
    Step step(s);
    if (step.Run() != SQLITE_ROW) {
      state_ = State::None;
      return 0;
    }
    return Deliver(s, r, true);
  }

  int16_t ReadNext(HostRequest* r) {
    if (!CanRead(r) || state_ != State::At) return 0;
    sqlite3_stmt* s = db_->Prepare(Columns() + (ordered_ ? "WHERE (key, seq) > (?1, ?2)" : "WHERE seq > ?2") + Order());
    if (!s) return 0;
    Step step(s);
    sqlite3_bind_text(s, 1, key_.data(), static_cast<int>(key_.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, seq_);
    int rc = step.Run();
    if (rc == SQLITE_ROW) return Deliver(s, r, true);
    // A store that failed keeps the position, so a retry can go on; the
    // end of the file is the end.
    if (rc == SQLITE_DONE) state_ = State::End;
    return 0;
  }

  // The first conversation (in key order) of the conference in the record
  // buffer's first word whose subject begins with the key text's, both in
  // their matching form: a range of the subject index, the lowest number
  // in it.
  int16_t ReadSubject(HostRequest* r) {
    if (!indexed_ || !CanRead(r) || !r->key || *r->length < kMessageConference + 2) return 0;
    uint16_t conference = DecodeFixed16(static_cast<const uint8_t*>(r->record) + kMessageConference);
    std::string low = SubjectForMatching(KeyBlockText(r->key));
    // Every subject with this beginning lies in [low, high): high is low
    // with its last byte below FFh raised by one (none: no upper end).
    std::string high = low;
    while (!high.empty() && static_cast<uint8_t>(high.back()) == 0xFF) high.pop_back();
    if (!high.empty()) high.back() = static_cast<char>(static_cast<uint8_t>(high.back()) + 1);
    // The conversation is chosen on the index alone; only its record is
    // read (an index row whose record is gone is passed over).
    sqlite3_stmt* s = db_->Prepare(
        std::string("SELECT m.seq, m.key, m.image FROM message_base m WHERE m.seq ="
                    " (SELECT i.seq FROM message_subjects i WHERE i.conference = ?1 AND i.subject >= ?2") +
        (high.empty() ? "" : " AND i.subject < ?3") +
        " AND EXISTS (SELECT 1 FROM message_base e WHERE e.seq = i.seq) ORDER BY i.number, i.seq LIMIT 1)");
    if (!s) return 0;
    Step step(s);
    sqlite3_bind_int(s, 1, conference);
    sqlite3_bind_blob(s, 2, low.data(), static_cast<int>(low.size()), SQLITE_TRANSIENT);
    if (!high.empty()) sqlite3_bind_blob(s, 3, high.data(), static_cast<int>(high.size()), SQLITE_TRANSIENT);
    if (step.Run() != SQLITE_ROW) {
      state_ = State::None;
      return 0;
    }
    return Deliver(s, r, true);
  }

  // The last record whose key lies below the key text.
  int16_t ReadBefore(HostRequest* r) {
    if (!ordered_ || !CanRead(r) || !r->key) return 0;
    sqlite3_stmt* s = db_->Prepare(Columns() + "WHERE key < ?1 ORDER BY key DESC, seq DESC LIMIT 1");
    if (!s) return 0;
    Step step(s);
    std::string key = KeyBlockText(r->key);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (step.Run() != SQLITE_ROW) {
      state_ = State::None;
      return 0;
    }
    return Deliver(s, r, true);
  }

  int16_t Insert(HostRequest* r) {
    if (!r->record || !r->length || *r->length == 0) return 0;
    const auto* image = static_cast<const uint8_t*>(r->record);
    std::string key;
    if (!KeyOfImage(image, *r->length, r->key, &key)) return 0;
    // The message base's record and its index row are written together.
    std::unique_ptr<WriteTransaction> t;
    if (indexed_) {
      t = std::make_unique<WriteTransaction>(*db_);
      if (!t->begun()) return 0;
    }
    sqlite3_stmt* s = db_->Prepare("INSERT INTO " + table_ + " (key, image) VALUES (?1, ?2)");
    if (!s) return 0;
    {
      Step step(s);
      sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(s, 2, image, StoredLength(image, *r->length), SQLITE_TRANSIENT);
      if (step.Run() != SQLITE_DONE) return 0;
    }
    if (!indexed_) return 1;
    if (!IndexSubject(*db_, sqlite3_last_insert_rowid(db_->handle()), image, *r->length)) return 0;
    return t->Commit() ? 1 : 0;
  }

  int16_t Update(HostRequest* r) {
    if (!r->record || !r->length || *r->length == 0) return 0;
    const auto* image = static_cast<const uint8_t*>(r->record);
    std::string newKey;
    bool rekey = keyFrom_ != KeyFrom::KeyBlock;
    if (rekey && !KeyOfImage(image, *r->length, nullptr, &newKey)) return 0;
    if (state_ != State::At && !r->key) return 0;
    std::unique_ptr<WriteTransaction> t;
    if (indexed_) {
      t = std::make_unique<WriteTransaction>(*db_);
      if (!t->begun()) return 0;
    }
    // The record the cursor stands on is known by its seq; its key is
    // written only when it changes (the key's index row stays otherwise).
    const bool at = state_ == State::At;
    const bool newKeyed = rekey && !(at && newKey == key_);
    const std::string set = newKeyed ? " SET image = ?1, key = ?2" : " SET image = ?1";
    sqlite3_stmt* s;
    if (at) {
      s = db_->Prepare("UPDATE " + table_ + set + " WHERE seq = ?3");
    } else {
      s = db_->Prepare("UPDATE " + table_ + set + " WHERE seq = (SELECT seq FROM " + table_ +
                       " WHERE key = ?4 ORDER BY seq LIMIT 1) RETURNING seq");
    }
    if (!s) return 0;
    int64_t updated = seq_;
    {
      Step step(s);
      sqlite3_bind_blob(s, 1, image, StoredLength(image, *r->length), SQLITE_TRANSIENT);
      if (newKeyed) sqlite3_bind_text(s, 2, newKey.data(), static_cast<int>(newKey.size()), SQLITE_TRANSIENT);
      if (at) {
        sqlite3_bind_int64(s, 3, seq_);
        if (step.Run() != SQLITE_DONE || sqlite3_changes(db_->handle()) != 1) return 0;
      } else {
        std::string key = KeyBlockText(r->key);
        sqlite3_bind_text(s, 4, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (step.Run() != SQLITE_ROW) return 0;
        updated = sqlite3_column_int64(s, 0);
        if (step.Run() != SQLITE_DONE) return 0;
      }
    }
    if (!indexed_) return 1;
    if (!IndexSubject(*db_, updated, image, *r->length)) return 0;
    return t->Commit() ? 1 : 0;
  }

  int16_t Delete() {
    if (state_ != State::At) return 0;
    sqlite3_stmt* s = db_->Prepare("DELETE FROM " + table_ + " WHERE seq = ?1");
    if (!s) return 0;
    Step step(s);
    sqlite3_bind_int64(s, 1, seq_);
    if (step.Run() != SQLITE_DONE) return 0;
    return sqlite3_changes(db_->handle()) == 1 ? 1 : 0;
  }

  Database* db_;
  std::string table_;
  KeyFrom keyFrom_;
  bool ordered_;
  bool indexed_;  // the message base: its subject index is kept with it
  State state_ = State::None;
  std::string key_;
  int64_t seq_ = 0;
};

// A named file pair: its own database and its one record file.
struct Pair {
  Database db;
  std::unique_ptr<RecordFile> file;
};

class SqliteRecords : public RecordService {
 public:
  SqliteRecords(std::string path, Dos* dos) : path_(std::move(path)), dos_(dos) { OpenBoard(); }

  bool Readable() override { return OpenBoard(); }

  void Carry(HostRequest* r) override {
    if (!r) return;
    switch (r->op) {
      case OpBeginBatch: r->result = BeginBatch(); return;
      case OpCommitBatch: r->result = CommitBatch(r); return;
      case OpReadNote: r->result = ReadNote(r); return;
      case OpRemoveNote: r->result = RemoveNote(r); return;
      default: break;
    }
    if (batch_ && r->file >= kBoardSettings && r->file <= kEmail && Broken() && Changes(r->op)) {
      r->result = 0;
      return;
    }
    if (r->op == OpOpen || r->op == OpCreate) {
      r->result = OpenPair(r, r->op == OpCreate);
      return;
    }
    if (r->op == OpClose) {
      r->result = Close(r->file);
      return;
    }
    if (r->file == kCallerList) {
      r->result = r->op == OpReadKey && OpenBoard() ? CallerName(r) : 0;
      return;
    }
    if (r->file == kBoardSettings) {
      r->result = r->op == OpReadKey && OpenBoard() ? Setting(r) : 0;
      return;
    }
    if (r->op == OpWriteText || r->op == OpReadText) {
      r->result = (r->file == kMessageBase && OpenBoard()) ? Text(r) : 0;
      return;
    }
    RecordFile* file = Find(r->file);
    r->result = file ? file->Carry(r) : 0;
  }

 private:
  // The board's database with the kernel's own files; tried again at each
  // request while it cannot be opened.
  bool OpenBoard() {
    if (boardReady_) return true;
    // A read-only store is read as it is: its tables are made only where
    // they can be.
    if (!board_.Open(path_, true).ok() ||
        (board_.readOnly()
             ? !(board_.HasTable("file_list") && board_.HasTable("message_base") && board_.HasTable("email") &&
                 board_.HasTable("message_texts"))
             : (!CreateRecordTable(board_, "file_list") || !CreateRecordTable(board_, "message_base") ||
                !CreateRecordTable(board_, "email") ||
                !board_.Exec("CREATE TABLE IF NOT EXISTS message_texts"
                             " (position INTEGER PRIMARY KEY AUTOINCREMENT, text BLOB NOT NULL)") ||
                !board_.Exec("CREATE TABLE IF NOT EXISTS batch_notes (name TEXT PRIMARY KEY, note BLOB NOT NULL)") ||
                (!board_.HasTable(kSubjectTable) && !BuildSubjectIndex(board_))))) {
      board_.Close();
      return false;
    }
    fileList_ = std::make_unique<RecordFile>(&board_, "file_list", KeyFrom::FileName);
    messageBase_ = std::make_unique<RecordFile>(&board_, "message_base", KeyFrom::Conversation);
    email_ = std::make_unique<RecordFile>(&board_, "email", KeyFrom::Addressee);
    boardReady_ = true;
    return true;
  }

  static bool Changes(uint16_t op) {
    return op == OpInsert || op == OpUpdate || op == OpDelete || op == OpWriteText;
  }

  // Whether the open batch's transaction is gone: SQLite undoes a
  // transaction by itself on some errors, and what followed would be
  // stored on its own.
  bool Broken() {
    if (!broken_ && sqlite3_get_autocommit(board_.handle())) broken_ = true;
    return broken_;
  }

  int16_t BeginBatch() {
    if (batch_ || !OpenBoard() || board_.readOnly() || !sqlite3_get_autocommit(board_.handle())) return 0;
    if (!board_.Exec("BEGIN IMMEDIATE")) return 0;
    batch_ = true;
    broken_ = false;
    return 1;
  }

  int16_t CommitBatch(HostRequest* r) {
    if (!batch_) return 0;
    batch_ = false;
    bool ok = !Broken();
    if (ok && r->key && r->length && *r->length > 0 && r->record) {
      sqlite3_stmt* s = board_.Prepare("INSERT OR REPLACE INTO batch_notes (name, note) VALUES (?1, ?2)");
      ok = s != nullptr;
      if (ok) {
        Step step(s);
        std::string name = KeyBlockText(r->key);
        sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, r->record, *r->length, SQLITE_TRANSIENT);
        ok = step.Run() == SQLITE_DONE;
      }
    }
    ok = ok && board_.Exec("COMMIT");
    if (!ok && !sqlite3_get_autocommit(board_.handle())) board_.Exec("ROLLBACK");
    return ok ? 1 : 0;
  }

  int16_t ReadNote(HostRequest* r) {
    if (!r->key || !r->length || !r->record || !OpenBoard()) return -1;
    if (!board_.HasTable("batch_notes")) return 0;
    sqlite3_stmt* s = board_.Prepare("SELECT note FROM batch_notes WHERE name = ?1");
    if (!s) return -1;
    Step step(s);
    std::string name = KeyBlockText(r->key);
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int rc = step.Run();
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return -1;
    int size = sqlite3_column_bytes(s, 0);
    if (size > *r->length) return -1;
    if (size > 0) std::memcpy(r->record, sqlite3_column_blob(s, 0), static_cast<size_t>(size));
    *r->length = static_cast<uint16_t>(size);
    return 1;
  }

  int16_t RemoveNote(HostRequest* r) {
    if (!r->key || !OpenBoard()) return 0;
    if (!board_.HasTable("batch_notes")) return 1;
    sqlite3_stmt* s = board_.Prepare("DELETE FROM batch_notes WHERE name = ?1");
    if (!s) return 0;
    Step step(s);
    std::string name = KeyBlockText(r->key);
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    return step.Run() == SQLITE_DONE ? 1 : 0;
  }

  RecordFile* Find(int16_t handle) {
    switch (handle) {
      case kFileList: return OpenBoard() ? fileList_.get() : nullptr;
      case kMessageBase: return OpenBoard() ? messageBase_.get() : nullptr;
      case kEmail: return OpenBoard() ? email_.get() : nullptr;
      default: {
        auto it = pairs_.find(handle);
        return it == pairs_.end() ? nullptr : it->second->file.get();
      }
    }
  }

  int16_t Close(int16_t handle) {
    if (handle == kFileList || handle == kMessageBase || handle == kEmail) {
      if (RecordFile* f = Find(handle)) f->Forget();
      return 1;
    }
    return pairs_.erase(handle) ? 1 : 0;
  }

  int16_t OpenPair(HostRequest* r, bool create) {
    if (!r->key || !r->record) return -1;
    std::string dataName(static_cast<const char*>(r->key), strnlen(static_cast<const char*>(r->key), 260));
    if (dataName.empty()) return -1;
    std::string path = dos_ ? dos_->HostPath(DosName(dataName)).str() : dataName;
    int16_t handle = kFirstPairHandle;
    while (pairs_.count(handle)) {
      if (++handle >= kFirstPairHandle + kMaxOpenPairs) return -1;
    }
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return -1;
    if (!exists && !create) return -1;
    auto pair = std::make_unique<Pair>();
    if (!pair->db.Open(path, create, true).ok()) return -1;
    if (create && !pair->db.readOnly()) {
      if (!CreateRecordTable(pair->db, "records")) return -1;
    } else if (!pair->db.HasTable("records")) {
      return -1;
    }
    pair->file = std::make_unique<RecordFile>(&pair->db, "records", KeyFrom::KeyBlock);
    pairs_[handle] = std::move(pair);
    return handle;
  }

  // The board tool's table of callers (board/board.cc), looked up by name
  // without regard to case: 1 and the board's spelling, 0 none, -1 when the
  // store keeps no list of callers.
  int16_t CallerName(HostRequest* r) {
    if (!r->record || !r->length || *r->length == 0 || !r->key) return 0;
    if (!board_.HasTable("callers")) return -1;
    int16_t found = LookUpText(r, "SELECT name FROM callers WHERE name = ?1 COLLATE NOCASE LIMIT 1");
    return found < 0 ? -1 : found;
  }

  // A setting of the board tool's table board_settings (board/board.cc).
  int16_t Setting(HostRequest* r) {
    if (!r->record || !r->length || *r->length == 0 || !r->key || !board_.HasTable("board_settings")) return 0;
    return LookUpText(r, "SELECT value FROM board_settings WHERE key = ?1") == 1 ? 1 : 0;
  }

  // The first column of `sql`'s first row for the request's key text, put
  // into the request's record: 1 found, 0 none, -1 the statement failed.
  int16_t LookUpText(HostRequest* r, const char* sql) {
    sqlite3_stmt* s = board_.Prepare(sql);
    if (!s) return -1;
    Step step(s);
    std::string key = KeyBlockText(r->key);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (step.Run() != SQLITE_ROW) return 0;
    const unsigned char* text = sqlite3_column_text(s, 0);
    PutTextField(static_cast<uint8_t*>(r->record), *r->length, text ? reinterpret_cast<const char*>(text) : "");
    return 1;
  }

  int16_t Text(HostRequest* r) {
    if (!r->record || !r->length || !r->key) return 0;
    auto* key = static_cast<uint8_t*>(r->key);
    if (r->op == OpWriteText) {
      sqlite3_stmt* s = board_.Prepare("INSERT INTO message_texts (text) VALUES (?1)");
      if (!s) return 0;
      Step step(s);
      sqlite3_bind_blob(s, 1, r->record, *r->length, SQLITE_TRANSIENT);
      if (step.Run() != SQLITE_DONE) return 0;
      sqlite3_int64 position = sqlite3_last_insert_rowid(board_.handle());
      if (position <= 0 || position > 0xFFFFFFFFLL) return 0;
      EncodeFixed32(key, static_cast<uint32_t>(position));
      return 1;
    }
    sqlite3_stmt* s = board_.Prepare("SELECT text FROM message_texts WHERE position = ?1");
    if (!s) return 0;
    Step step(s);
    sqlite3_bind_int64(s, 1, DecodeFixed32(key));
    if (step.Run() != SQLITE_ROW) return 0;
    auto* buffer = static_cast<uint8_t*>(r->record);
    uint32_t capacity = *r->length;
    if (capacity == 0) return 0;
    const void* blob = sqlite3_column_blob(s, 0);
    uint32_t size = static_cast<uint32_t>(sqlite3_column_bytes(s, 0));
    uint32_t n = size < capacity ? size : capacity;
    if (n > 0 && blob) std::memcpy(buffer, blob, n);
    if (capacity > n) std::memset(buffer + n, 0, capacity - n);
    if (n == capacity) buffer[capacity - 1] = 0;  // a text always ends in its NUL
    return 1;
  }

  std::string path_;
  Dos* dos_;
  Database board_;
  bool boardReady_ = false;
  bool batch_ = false;   // a batch is open on board_
  bool broken_ = false;  // and its transaction is gone
  std::unique_ptr<RecordFile> fileList_, messageBase_, email_;
  std::map<int16_t, std::unique_ptr<Pair>> pairs_;
};

}  // namespace

std::unique_ptr<RecordService> OpenRecordService(const std::string& databasePath, Dos* dos) {
  return std::make_unique<SqliteRecords>(databasePath, dos);
}

}  // namespace qwk
