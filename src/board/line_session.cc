// A caller's session on a line: logs the caller on to the line, starts the
// door there on this terminal, and logs the caller off when the door ends
// (also when the caller hangs up), writing back what the door changed in the
// caller record. Used by mirlow run and mirlow login.
// A log-off that did not finish (mirlow run killed, the record store not
// writable) leaves the caller record on its line; the next run on the board
// finishes it before it logs anyone on.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/line_session.h"

#include "board/board.h"
#include "board/programs.h"
#include "board/verbs.h"
#include "platform/board_log.h"
#include "platform/kernel_layouts.h"
#include "platform/shared_memory.h"
#include "support/door_date.h"
#include "support/le.h"

namespace qwk::board {

namespace {

volatile sig_atomic_t gSignalled = 0;
void OnSignal(int) { gSignalled = 1; }

// The local date and time now, in the kernel's day-number form.
DoorDate Today() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  DoorDate d;
  DoorDateFromCalendar(local, d);
  return d;
}

void FillCallerRecord(uint8_t* r, const Caller& c) {
  std::memset(r, 0, kUserRecordSize);
  PutTextField(r + kUserName, kUserNameWidth, c.name.c_str());
  PutTextField(r + kUserSecondName, kUserSecondNameWidth, c.secondName.c_str());
  DoorDate today = Today();
  EncodeFixed16(r + kUserDate, today.dayNumber);
  EncodeFixed16(r + kUserTime, today.packedTime);
  EncodeFixed16(r + kUserMessageBaseDate, static_cast<uint16_t>(c.messageBaseDay));
  EncodeFixed16(r + kUserMessageBaseTime, static_cast<uint16_t>(c.messageBaseTime));
  EncodeFixed64(r + kUserExcludeMask, c.excludeMask);
  EncodeFixed64(r + kUserAccessMask, c.readMask);
  EncodeFixed32(r + kUserLibraryMask, c.libraryMask);
  r[kUserFlags] = static_cast<uint8_t>(c.flags);
  PutTextField(r + kUserBulletinFile, kUserBulletinFileWidth, c.bulletinFile ? "Y" : "");
  PutTextField(r + kUserStem, kUserStemWidth, c.stem.c_str());
  EncodeFixed32(r + kUserBulletinTime, static_cast<uint32_t>(c.bulletinTime));
  EncodeFixed16(r + kUserFilePointer, static_cast<uint16_t>(c.filePointer));
}

// The fields of the caller record that the door writes.
void TakeBackCallerRecord(const uint8_t* r, Caller* c) {
  c->messageBaseDay = DecodeFixed16(r + kUserMessageBaseDate);
  c->messageBaseTime = DecodeFixed16(r + kUserMessageBaseTime);
  c->bulletinTime = DecodeSigned32(r + kUserBulletinTime);
}

// Why the record store cannot take a write. A store that could not be
// opened for writing at log-on (a full disk, a read-only directory) was
// opened for reading instead, and its own error then only says that it is
// read-only: the cause is what a write-open says now.
std::string WriteFailureCause(Board& board, const std::string& storeError) {
  if (sqlite3_db_readonly(board.db(), "main") != 1) return storeError;
  sqlite3* db = nullptr;
  std::string cause;
  int rc = sqlite3_open_v2(board.Path("board.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr);
  }
  cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  if (rc == SQLITE_OK) cause = "it was read-only when the caller logged on";
  struct statvfs disk {};
  if (statvfs(board.dir().c_str(), &disk) == 0 && disk.f_bavail == 0) cause += " (no space left on the board's disk)";
  return "the record store cannot be written: " + cause;
}

// Log-off: writes back what the door changed in line `line`'s caller record
// and frees the record. When the store cannot take it, the record stays as
// the door left it, so that the next use of the line or of the board
// finishes the log-off; false then, with the cause. The caller is read
// afresh (a sysop may have changed other fields meanwhile), else taken as
// `atLogOn` found it; without either, the caller was removed from the board
// and there is nothing to write back.
bool LogOff(Board& board, SharedMemory& shared, int line, const Caller* atLogOn, std::string* error) {
  uint8_t* record = shared.UserRecord(line);
  char name[kUserNameWidth + 1];
  GetTextField(record + kUserName, kUserNameWidth, name, sizeof(name));
  Caller caller;
  bool known = name[0] != '\0' && board.FindCaller(name, &caller);
  if (!known && atLogOn) {
    caller = *atLogOn;
    known = true;
  }
  if (known) {
    TakeBackCallerRecord(record, &caller);
    std::string storeError;
    if (!board.UpdateCaller(caller, &storeError)) {
      *error = WriteFailureCause(board, storeError);
      return false;
    }
  }
  PutTextField(shared.NodeEntry(line) + kNodeActivity, kNodeActivityWidth, "");
  std::memset(record, 0, kUserRecordSize);
  return true;
}


// A caller record left on a line whose log-off did not finish: mirlow run
// was killed, or the store could not be written then. Finishes each one
// whose line is free (`ownLine` is already ours); false, with the cause,
// when the log-off of our own line still cannot finish, for logging on
// would overwrite what the door left there.
bool FinishLeftLogOffs(Board& board, SharedMemory& shared, const std::string& boardDir, int ownLine,
                       std::string* error) {
  for (int line = 0; line < shared.lines(); ++line) {
    char name[kUserNameWidth + 1];
    GetTextField(shared.UserRecord(line) + kUserName, kUserNameWidth, name, sizeof(name));
    if (name[0] == '\0') continue;
    int lock = -1;
    if (line != ownLine) {
      // A line in use holds its caller; only a free line's record is left over.
      lock = open(LockPath(boardDir, line).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0) close(lock);
        continue;
      }
    }
    std::string cause;
    bool done = LogOff(board, shared, line, nullptr, &cause);
    if (lock >= 0) close(lock);
    AppendBoardLog(boardDir, line, name,
                   done ? std::string("the log-off that had not finished is finished")
                        : "write failed: the log-off that had not finished still cannot finish: " + cause);
    if (done) continue;
    std::string what = "the log-off of " + std::string(name) + " from line " + std::to_string(line) +
                       " has not finished: " + cause;
    if (line == ownLine) {
      *error = what;
      return false;
    }
    std::fprintf(stderr, "mirlow: %s\n", what.c_str());
  }
  return true;
}

}  // namespace

std::string LockPath(const std::string& boardDir, int line) {
  return boardDir + "/line." + std::to_string(line) + ".lock";
}

int TakeLine(const std::string& boardDir, int line, std::string* error) {
  std::string lockPath = LockPath(boardDir, line);
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) {
    *error = "cannot open " + lockPath + ": " + std::strerror(errno);
    return -1;
  }
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    *error = "line " + std::to_string(line) + " is already in use";
    return -1;
  }
  return lock;
}

int RunDoorOnLine(Board& board, SharedMemory& shared, const std::string& boardDir, int line, int lock,
                  const std::string& callerName, std::vector<std::string> command) {
  std::string error;
  // Before the caller is looked up: a log-off left over may be this
  // caller's, with pointers newer than the store's.
  if (!FinishLeftLogOffs(board, shared, boardDir, line, &error)) {
    close(lock);
    return Fail(error);
  }
  Caller caller;
  if (!board.FindCaller(callerName, &caller)) {
    close(lock);
    return Fail("no caller named '" + callerName + "' (see 'mirlow user list')");
  }
  // Callers sharing a stem would share pointer files (a board from before stems were unique).
  std::vector<std::string> sharers = board.CallersSharingStem(caller);
  if (!sharers.empty()) {
    close(lock);
    std::string why = "shares the stem " + caller.stem + " with " + sharers[0] + "; part them with 'mirlow user stem'";
    AppendBoardLog(boardDir, line, caller.name, "not logged on: " + why);
    return Fail(caller.name + " " + why);
  }
  if (!board.PublishConferences(&error)) {
    close(lock);
    return Fail(error);
  }

  // Log-on: the caller record, and a clean activity text for the line.
  FillCallerRecord(shared.UserRecord(line), caller);
  PutTextField(shared.NodeEntry(line) + kNodeActivity, kNodeActivityWidth, "");

  // The door is handed its working directory as ".": the door keeps that
  // argument in a short field, which a board's absolute path would overrun.
  if (command.empty()) command = {InstalledProgram("qwkdoor"), "."};

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaction(sig, &sa, nullptr);

  const pid_t self = getpid();
  pid_t child = fork();
  if (child < 0) return Fail(std::string("cannot start the door: ") + std::strerror(errno));
  if (child == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaction(sig, &dfl, nullptr);
    // The door ends with its line: should this process die (even by kill
    // -9), the door gets a hang-up. It also holds the line's lock itself
    // (an inherited descriptor of the same lock), so the line stays taken
    // for as long as the door lives.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != self) _exit(129);
    int heldLock = dup(lock);  // without close-on-exec
    if (heldLock >= 0) setenv("MIRLOW_LINE_LOCK", std::to_string(heldLock).c_str(), 1);
    if (chdir((boardDir + "/door").c_str()) != 0) {
      std::fprintf(stderr, "mirlow: cannot enter %s/door: %s\n", boardDir.c_str(), std::strerror(errno));
      _exit(127);
    }
    setenv("MIRLOW_BOARD", boardDir.c_str(), 1);
    setenv("MIRLOW_LINE", std::to_string(line).c_str(), 1);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    int e = errno;
    std::fprintf(stderr, "mirlow: cannot run %s: %s\n", argv[0], std::strerror(e));
    AppendBoardLog(boardDir, line, caller.name, "cannot start the door " + std::string(argv[0]) + ": " + std::strerror(e));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // Log-off: take back what the door changed, free the line.
  int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!LogOff(board, shared, line, &caller, &error)) {
    std::fprintf(stderr,
                 "mirlow: could not log %s off: %s; the caller's pointers are kept on line %d, and the next "
                 "use of the line or the board writes them back\n",
                 caller.name.c_str(), error.c_str(), line);
    AppendBoardLog(boardDir, line, caller.name, "write failed: the caller's pointers at log-off: " + error);
    if (exitCode == 0) exitCode = 1;
  }
  flock(lock, LOCK_UN);
  close(lock);
  return exitCode;
}

}  // namespace qwk::board
