// A caller's session on a line (see line_session.h). A log-off that did
// not finish (mirlow killed, the record store not writable) leaves the
// caller record on its line; the next session on the board finishes it
// before it logs anyone on.
#include "board/line_session.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/line_directory.h"
#include "board/line_lock.h"
#include "board/offline_settings.h"
#include "board/programs.h"
#include "board/verbs.h"
#include "platform/board_log.h"
#include "platform/caller_record.h"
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

void FillCallerRecord(uint8_t* bytes, const Caller& c) {
  CallerRecord r(bytes);
  r.Clear();
  r.SetName(c.name.c_str());
  r.SetSecondName(c.secondName.c_str());
  DoorDate today = Today();
  r.SetDate(today.dayNumber);
  r.SetTime(today.packedTime);
  r.SetMessageBaseDate(static_cast<uint16_t>(c.messageBaseDay));
  r.SetMessageBaseTime(static_cast<uint16_t>(c.messageBaseTime));
  r.SetExcludeMask(c.excludeMask);
  r.SetAccessMask(c.readMask);
  r.SetLibraryMask(c.libraryMask);
  r.SetFlags(static_cast<uint8_t>(c.flags));
  r.SetHasBulletinFile(c.bulletinFile);
  r.SetStem(c.stem.c_str());
  r.SetBulletinTime(static_cast<int32_t>(c.bulletinTime));
  r.SetFilePointer(static_cast<uint16_t>(c.filePointer));
}

// The fields of the caller record that the door writes.
void TakeBackCallerRecord(const CallerRecord& r, Caller* c) {
  c->messageBaseDay = r.messageBaseDate();
  c->messageBaseTime = r.messageBaseTime();
  c->bulletinTime = r.bulletinTime();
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
  const std::string name = CallerRecord(record).name();
  Caller caller;
  bool known = !name.empty() && board.FindCaller(name, &caller);
  if (!known && atLogOn) {
    caller = *atLogOn;
    known = true;
  }
  if (known) {
    TakeBackCallerRecord(CallerRecord(record), &caller);
    std::string storeError;
    if (!board.UpdateCaller(caller, &storeError) || !TakeBackOfflineSettings(board, caller.name, record, &storeError)) {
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
bool FinishLeftLogOffs(Board& board, SharedMemory& shared, const LinuxPath& boardDir, int ownLine,
                       std::string* error) {
  for (int line = 0; line < shared.lines(); ++line) {
    const std::string name = CallerRecord(shared.UserRecord(line)).name();
    if (name.empty()) continue;
    int lock = -1;
    if (line != ownLine) {
      // A line in use holds its caller; only a free line's record is left over.
      lock = open(LineLockPath(boardDir, line).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0) close(lock);
        continue;
      }
    }
    std::string cause;
    bool done = LogOff(board, shared, line, nullptr, &cause);
    if (lock >= 0) close(lock);
    AppendBoardLog(boardDir.str(), line, name,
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

// The kernel's exclusive section (the door's EnterExclusive takes the same
// lock): what one log-on reads of the caller records and writes into its
// own is whole before another log-on looks.
class KernelSection {
 public:
  explicit KernelSection(const LinuxPath& boardDir)
      : fd_(open((boardDir.str() + "/kernel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~KernelSection() {
    if (fd_ >= 0) close(fd_);
  }
  KernelSection(const KernelSection&) = delete;
  KernelSection& operator=(const KernelSection&) = delete;

 private:
  int fd_;
};

// The line in use, other than `ownLine`, whose caller record holds `name`
// (letter case ignored); -1 when there is none.
int LineOfCaller(SharedMemory& shared, const LinuxPath& boardDir, int ownLine, const std::string& name) {
  for (int line = 0; line < shared.lines(); ++line) {
    if (line == ownLine) continue;
    const std::string onLine = CallerRecord(shared.UserRecord(line)).name();
    if (strcasecmp(onLine.c_str(), name.c_str()) == 0 && LineInUse(boardDir, line)) return line;
  }
  return -1;
}

// Takes the line asked for: its number in *line and its lock, or -1 after
// telling why not.
int TakeLine(const LinuxPath& boardDir, int lines, const std::string& asked, int* line) {
  std::string error;
  bool busy = false;
  if (asked == "any") {
    for (int n = 0; n < lines; ++n) {
      int lock = TakeLineLock(boardDir, n, &busy, &error);
      if (lock < 0 && !busy) {
        Fail(error);
        return -1;
      }
      if (lock >= 0) {
        *line = n;
        std::printf("Line %d is free: logging on to line %d.\n", n, n);
        std::fflush(stdout);
        return lock;
      }
    }
    std::fprintf(stderr, "All %d lines are busy; try again later.\n", lines);
    return -1;
  }
  if (asked.empty() || asked.size() > 3 || asked.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(asked) >= lines) {
    Fail("line " + asked + " is out of range: the board has lines 0 to " + std::to_string(lines - 1) +
         " (or take any free one with --line any)");
    return -1;
  }
  *line = std::stoi(asked);
  int lock = TakeLineLock(boardDir, *line, &busy, &error);
  if (lock < 0) Fail(busy ? "line " + asked + " is already in use" : error);
  return lock;
}

}  // namespace

int RunLineSession(const LineSessionRequest& request) {
  Board board;
  std::string error;
  if (!board.Open(request.board, &error)) return Fail(error);
  char real[PATH_MAX];
  if (!realpath(board.dir().c_str(), real)) return Fail("cannot resolve " + board.dir().str());
  const LinuxPath boardDir(real);

  SharedMemory shared;
  if (!shared.Open(board.Path("shared.mem").str(), &error)) return Fail(error);
  int line = -1;
  // The line is ours while we hold its lock; a second log-on fails at once.
  int lock = TakeLine(boardDir, shared.lines(), request.line, &line);
  if (lock < 0) return 1;
  // Before the caller is looked up: a log-off left over may be this
  // caller's, with pointers newer than the store's.
  if (!FinishLeftLogOffs(board, shared, boardDir, line, &error)) {
    close(lock);
    return Fail(error);
  }
  Caller caller;
  if (!board.FindCaller(request.caller, &caller)) {
    close(lock);
    return Fail("no caller named '" + request.caller + "' (see 'mirlow user list')");
  }
  // Callers sharing a stem would share pointer files (a board from before stems were unique).
  std::vector<std::string> sharers = board.CallersSharingStem(caller);
  if (!sharers.empty()) {
    close(lock);
    std::string why = "shares the stem " + caller.stem + " with " + sharers[0] + "; part them with 'mirlow user stem'";
    AppendBoardLog(boardDir.str(), line, caller.name, "not logged on: " + why);
    return Fail(caller.name + " " + why);
  }
  if (!board.PublishConferences(&error)) {
    close(lock);
    return Fail(error);
  }
  if (!PrepareLineDirectory(boardDir, line, &error)) {
    close(lock);
    AppendBoardLog(boardDir.str(), line, caller.name, "not logged on: " + error);
    return Fail(error);
  }

  // Log-on: the caller record, and a clean activity text for the line; not
  // while the same caller is on another line (two doors would collect and
  // deliver one caller's mail at once).
  {
    KernelSection section(boardDir);
    int other = LineOfCaller(shared, boardDir, line, caller.name);
    if (other >= 0) {
      close(lock);
      std::string why = "is already logged on to line " + std::to_string(other);
      AppendBoardLog(boardDir.str(), line, caller.name, "not logged on: " + why);
      return Fail(caller.name + " " + why + "; a caller can be on one line at a time. Log off there first.");
    }
    FillCallerRecord(shared.UserRecord(line), caller);
    FillOfflineSettings(board, caller.name, shared.UserRecord(line));
    PutTextField(shared.NodeEntry(line) + kNodeActivity, kNodeActivityWidth, "");
  }
  if (!request.from.empty()) AppendBoardLog(boardDir.str(), line, caller.name, "logged on from " + request.from);

  std::vector<std::string> command = request.command;
  // The door is handed its working directory as ".": the door keeps that
  // argument in a short field, which a board's absolute path would overrun.
  if (command.empty()) command = {InstalledProgram("qwkdoor"), "."};
  const std::string lineDir = LineDirectory(boardDir, line).str();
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
    if (chdir(lineDir.c_str()) != 0) {
      std::fprintf(stderr, "mirlow: cannot enter %s: %s\n", lineDir.c_str(), std::strerror(errno));
      _exit(127);
    }
    setenv("MIRLOW_BOARD", boardDir.c_str(), 1);
    setenv("MIRLOW_LINE", std::to_string(line).c_str(), 1);
    // The local transfers keep each caller's packets apart by the stem.
    setenv("MIRLOW_CALLER_STEM", caller.stem.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    int e = errno;
    std::fprintf(stderr, "mirlow: cannot run %s: %s\n", argv[0], std::strerror(e));
    AppendBoardLog(boardDir.str(), line, caller.name, "cannot start the door " + std::string(argv[0]) + ": " + std::strerror(e));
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
    AppendBoardLog(boardDir.str(), line, caller.name, "write failed: the caller's pointers at log-off: " + error);
    if (exitCode == 0) exitCode = 1;
  }
  if (!request.from.empty()) AppendBoardLog(boardDir.str(), line, caller.name, "logged off");
  flock(lock, LOCK_UN);
  close(lock);
  return exitCode;
}

}  // namespace qwk::board
