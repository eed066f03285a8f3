// Programs the kernel starts for the door, through the board's program table.
//
// The program table (BOARD/programs.cfg) maps each program name the door
// uses to a Linux command line, one a line:
//
//   # comment
//   pkzip    /usr/lib/qwkdoor/pkzip
//   zmsend   /usr/lib/qwkdoor/zmsend --lrzsz /usr/bin
//
// Words are separated by blanks; a word may be put in double quotes to hold
// blanks. Names are compared without regard to case.
//
// A door command line ("pkunzip -o mail\X.REP mail") is split into words,
// never given to a shell. Its first word names the program (a directory part
// and an .EXE/.COM extension are ignored); the table's command comes first,
// the door's remaining words follow. Of those, the words that are DOS names
// (they hold a backslash, a slash, a dot or a colon, or name something that
// exists; "@name" a list file) are resolved through the DOS layer, so
// "mail\X.REP" reaches the program as the Linux path of mail/x.rep. Words
// starting with '-' are options and pass as they are. A DOS name that is
// absolute or holds a ".." component fails the start: nothing the door builds
// from outside text can reach beyond the working directory. The child starts
// in the DOS layer's working directory, with the door's environment and
// default signal handling; it inherits no other descriptor.
//
// Task table (kTaskTableEntries entries of kTaskEntrySize bytes, indexed by
// task number; numbers 2 and up are handed out, the lowest free one first):
//   OFFSET SIZE DESCRIPTION
//      0    16  program name as the door gave it, NUL-terminated
//     16     2  state: 0 while running, 0xFFFF once ended (and for free entries)
//     18     4  Linux process id
//     22     2  exit code (128 + signal when killed), valid once ended
//     24     2  1: on the caller's line (StartTask), 2: output relayed
// A relayed task shows as ended only once its process has been reaped and
// its output has been read to the end (or when nobody has read it for 10
// seconds after the process ended), so the door's relay loop never loses
// the program's last lines.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/kernel.h"
#include "support/status.h"

namespace qwk {

constexpr uint32_t kTaskEntryName = 0;
constexpr uint32_t kTaskEntryNameWidth = 16;
constexpr uint32_t kTaskEntryPid = 18;
constexpr uint32_t kTaskEntryKind = 24;
constexpr uint16_t kFirstTaskNumber = 2;

// One program table line: the door's program name and the Linux command.
struct ProgramEntry {
  std::string name;
  std::vector<std::string> command;
};

// Parses a program table; lines that are not entries are skipped.
std::vector<ProgramEntry> ParseProgramTable(const std::string& text);
// Splits a line of the table into words (blanks separate, double quotes group).
std::vector<std::string> SplitTableWords(const std::string& line);

class TaskRunner {
 public:
  // programTable: path of BOARD/programs.cfg. dos resolves DOS paths in
  // arguments. lineIn/lineOut: the caller's line.
  TaskRunner(std::string programTablePath, Dos* dos, int lineIn = 0, int lineOut = 1);
  ~TaskRunner();  // children still running are killed and reaped
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // StartTask: OK when started (the child gets the caller's line as its
  // standard input and output), IOError "cannot start '<command line>':
  // <why>" when not.
  Status StartOnLine(const char* commandLine);
  // StartDosProgram: OK when started (the child's standard output and error
  // go to a pipe read through OutputPending/ReadOutput), IOError as
  // StartOnLine's when not.
  Status StartRelayed(const char* commandLine);
  // GetStartedTask: the task number of the last start, 0 before any.
  uint16_t StartedTask() const { return started_; }
  // Never blocks: reaps ended children (their entry's state word becomes
  // 0xFFFF when all is done) and drains output pipes.
  void Poll();
  // Descriptors a Yield may wait on: output pipes and ended-child notices.
  void AddPollFds(std::vector<struct pollfd>* fds);
  // Whether a task's output waits, already read from its pipe, for the
  // door to take it.
  bool OutputWaiting() const;
  // A StartOnLine child is still running on the caller's line.
  bool LineBusy();
  int16_t OutputPending(uint16_t task);
  uint16_t ReadOutput(uint16_t task, void* buffer, uint16_t capacity);
  uint8_t* Table() { return table_.data(); }

 private:
  struct Task {
    pid_t pid = -1;
    bool onLine = false;
    bool reaped = false;
    int outFd = -1;   // relayed output, -1 once at its end
    int exitFd = -1;  // pidfd: readable when the process ends, -1 when none
    std::string output;
    int64_t reapedAtMs = 0;
    int64_t lastReadMs = 0;
  };

  Status Start(const char* commandLine, bool onLine);
  // The program's words, or why there are none (into *why).
  bool BuildCommand(const char* commandLine, std::vector<std::string>* argv, std::string* name, std::string* why);
  void Drain(Task& task);
  void Reap(uint16_t number, Task& task);
  void Settle(uint16_t number);
  void SetState(uint16_t number, uint16_t state);

  std::string tablePath_;
  Dos* dos_;
  int lineIn_, lineOut_;
  uint16_t started_ = 0;
  std::vector<uint8_t> table_;
  std::map<uint16_t, Task> tasks_;  // entries in use
};

}  // namespace qwk
