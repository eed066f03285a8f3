// A board on disk, as the board tool sees it:
//
//   BOARD/board.db      the record store (callers, conferences, email, ...)
//   BOARD/shared.mem    the kernel's shared records (platform/shared_memory.h)
//   BOARD/kernel.lock   the kernel's exclusive section
//   BOARD/line.N.lock   held while a caller is logged on to line N
//   BOARD/programs.cfg  program table: door program name -> Linux command
//   BOARD/door/         the board's door files: installation files, the
//                       callers' folders (board/line_directory.h)
//   BOARD/door.N/       line N's working directory
//   BOARD/net/NAME/     a network
//
// Callers, their password hashes, the failed log-ons, the board settings
// and conferences are tables of board.db owned by the tool; the
// record files the door reaches through the kernel's service task (email,
// message base, file list) live in the same database, in the tables of the
// record-file service.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace qwk::board {

struct Caller {
  std::string name, secondName, stem;
  uint64_t readMask = 1;      // conferences the caller may read
  uint64_t excludeMask = 0;   // conferences never collected
  uint32_t libraryMask = 1;   // file libraries the caller may see
  int flags = 0;
  bool bulletinFile = false;  // has a bulletin pointer file
  int messageBaseDay = 0, messageBaseTime = 0;  // message-base pointer
  int64_t bulletinTime = 0;
  int filePointer = 0;        // day number
};

class Board {
 public:
  Board() = default;
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Opens an existing board; false with a reason when it is not one.
  bool Open(const LinuxPath& dir, std::string* error);
  // Creates the database of a new board (the directory must exist).
  bool Create(const LinuxPath& dir, std::string* error);
  // Closes the database (also done at the end); false when it could not be
  // written out.
  bool Close(std::string* error = nullptr);

  // The board's directory, absolute.
  const LinuxPath& dir() const { return dir_; }
  LinuxPath Path(const std::string& name) const { return LinuxPath(dir_.str() + "/" + name); }
  // Where the door's DOS names start (its working directory).
  LinuxPath DoorDir() const { return Path("door"); }
  sqlite3* db() { return db_; }

  // Runs SQL without results; false with sqlite's message in *error.
  bool Exec(const char* sql, std::string* error);

  // Adds a caller; false when the name or the stem (letter case ignored) is
  // another caller's.
  bool AddCaller(const Caller& caller, std::string* error);
  bool FindCaller(const std::string& name, Caller* out);
  // Writes back a caller's record; the stem is left as it is (only SetStem
  // changes it, also while the caller is logged on).
  bool UpdateCaller(const Caller& caller, std::string* error);
  // Gives the caller `name` the stem `stem`; false when another caller has it.
  bool SetStem(const std::string& name, const std::string& stem, std::string* error);
  // The callers, other than `except`, whose stem is `stem` (letter case
  // ignored).
  std::vector<std::string> CallersWithStem(const std::string& stem, const std::string& except = "");
  // The other callers sharing the caller's stem: on a board made before
  // stems were unique. Their pointer files are one another's, so such a
  // caller is not logged on until the sysop parts them.
  std::vector<std::string> CallersSharingStem(const Caller& caller);
  std::vector<Caller> Callers();
  // Removes the caller's row, password hash, failed log-ons and offline
  // settings (what the board keeps of a caller elsewhere is the verb's to
  // remove first).
  bool RemoveCaller(const std::string& name, std::string* error);
  // Gives the caller `name` the name `newName` (no other caller's), with
  // the password; failed log-ons are forgotten.
  bool RenameCaller(const std::string& name, const std::string& newName, std::string* error);

  bool AddConference(int number, const std::string& name, std::string* error);
  std::vector<std::pair<int, std::string>> Conferences();
  // Removes conference `number` and clears it from every caller's read and
  // exclude lists, so that no caller is left with a conference that is not.
  bool RemoveConference(int number, std::string* error);
  // Copies the conference names into the shared system record.
  bool PublishConferences(std::string* error);

  int LineCount();

  // The caller's password hash (password.h), or empty when the caller has
  // none: such a caller cannot log on from elsewhere.
  std::string PasswordHash(const std::string& name);
  bool SetPasswordHash(const std::string& name, const std::string& hash, std::string* error);
  // Failed log-ons in a row under `name` (letter case ignored; also a name
  // that is no caller's), forgotten a day after the last one. Adding one
  // returns the new count.
  int AddLogonFailure(const std::string& name);
  void ClearLogonFailures(const std::string& name);

  // A board setting ("signup": "on" or "off"), or `fallback` when unset.
  std::string Setting(const std::string& key, const std::string& fallback);
  bool SetSetting(const std::string& key, const std::string& value, std::string* error);

 private:
  bool OpenDatabase(const LinuxPath& dir, bool create, std::string* error);
  bool HasTable(const char* table);
  // Renames (newName given) or removes the caller's rows in every table
  // keyed by the caller's name, in one transaction.
  bool ChangeCallerRows(const std::string& name, const std::string* newName, std::string* error);
  LinuxPath dir_;
  sqlite3* db_ = nullptr;
};

// Parses "0,1,5" into a bit mask; false when a number is not 0..maxBit.
bool ParseBitList(const std::string& text, int maxBit, uint64_t* mask);
std::string BitList(uint64_t mask);
// JSON string literal of a text of the board (code page 437), in UTF-8.
std::string JsonString(const std::string& text);

}  // namespace qwk::board
