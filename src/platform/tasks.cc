// The kernel side of program launch on Linux (see tasks.h).
#include "platform/tasks.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/spawn.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr size_t kOutputBufferCap = 64 * 1024;   // beyond it the child waits on its pipe
constexpr int64_t kEndedGraceMs = 2000;          // a pipe a grandchild keeps open
constexpr int64_t kUnreadGraceMs = 10000;        // output nobody reads

// The monotonic clock keeps the grace periods below right when the system's date is changed.
int64_t NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The program name a door word stands for: no directory, no .EXE/.COM.
std::string ProgramName(const std::string& word) {
  // The colon counts as a separator too, so "C:PKZIP.EXE" yields "PKZIP".
  size_t slash = word.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? word : word.substr(slash + 1);
  std::string upper = AsciiUpperCopy(name);
  // At most one extension goes, because upper is not shortened along with name: "A.COM.EXE"
  // becomes "A.COM". A word that is nothing but ".EXE" stays whole.
  for (const char* ext : {".EXE", ".COM"}) {
    size_t n = std::strlen(ext);
    if (upper.size() > n && upper.compare(upper.size() - n, n, ext) == 0) name.resize(name.size() - n);
  }
  return name;
}

// Gives a descriptor that turns readable when the process ends, or -1 when the system has none to
// give. With -1 the end is noticed only by the waitpid of the next Poll.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// Setting the descriptor to -1 makes a second call harmless, so cleanup paths may overlap.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

// A quote only switches grouping on or off and is dropped, even inside a word: a"b c"d gives the
// one word ab cd. An empty pair of quotes gives an empty word, and an unclosed quote runs to the
// end of the line.
std::vector<std::string> SplitTableWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        word += line[i];
      }
      ++i;
    }
    words.push_back(word);
  }
  return words;
}

std::vector<ProgramEntry> ParseProgramTable(const std::string& text) {
  std::vector<ProgramEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    // A # starts a comment only as the first character after blanks; later in a line it belongs to
    // a word.
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words = SplitTableWords(line);
    if (words.size() < 2) continue;
    ProgramEntry e;
    e.name = words[0];
    e.command.assign(words.begin() + 1, words.end());
    entries.push_back(std::move(e));
  }
  return entries;
}

TaskRunner::TaskRunner(std::string programTablePath, Dos* dos, int lineIn, int lineOut)
    : tablePath_(std::move(programTablePath)),
      dos_(dos),
      lineIn_(lineIn),
      lineOut_(lineOut),
      table_(kTaskTableEntries * kTaskEntrySize, 0) {
  // An all-zero entry would read as a running task, so each one is marked free first.
  for (uint16_t n = 0; n < kTaskTableEntries; ++n) SetState(n, 0xFFFF);
}

TaskRunner::~TaskRunner() {
  for (auto& [number, task] : tasks_) {
    if (!task.reaped && task.pid > 0) {
      kill(task.pid, SIGKILL);
      // The wait may block, but only briefly, since the child was just sent SIGKILL. It is
      // repeated when a signal interrupts it, or the child would remain a zombie.
      while (waitpid(task.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    CloseFd(&task.outFd);
    CloseFd(&task.exitFd);
  }
}

void TaskRunner::SetState(uint16_t number, uint16_t state) {
  EncodeFixed16(&table_[number * kTaskEntrySize + kTaskEntryStateOffset], state);
}

// Builds argv as the table's command followed by the door's own arguments. The table is read anew
// at each call, so an edit counts from the next start. On false, *why holds the reason.
bool TaskRunner::BuildCommand(const char* commandLine, std::vector<std::string>* argv, std::string* name,
                              std::string* why) {
  // The door's words are DOS words, split at blanks: quotes mean nothing there.
  std::vector<std::string> words;
  std::string line = commandLine ? commandLine : "";
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.empty()) {
    *why = "empty command line";
    return false;
  }
  *name = words[0];
  std::string program = ProgramName(words[0]);
  std::ifstream in(tablePath_, std::ios::binary);
  if (!in) {
    *why = "no program table at " + tablePath_;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ProgramEntry* entry = nullptr;
  std::vector<ProgramEntry> entries = ParseProgramTable(text);
  for (const ProgramEntry& e : entries) {
    // With duplicate names in the table the first entry wins.
    if (EqualNoCase(e.name.c_str(), program.c_str())) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    *why = "program '" + program + "' is not in the program table " + tablePath_;
    return false;
  }
  *argv = entry->command;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w[0] == '-') {
      argv->push_back(w);
      continue;
    }
    bool list = w[0] == '@';
    std::string dosName = list ? w.substr(1) : w;
    // A word such as "mail" has none of these characters, so the DOS layer is asked below whether
    // it names something that exists. Only then is it taken as a path.
    bool path = dosName.find_first_of("\\/.:") != std::string::npos;
    DosDirEntry unused;
    bool directory = false;
    if (!path && dos_ && !dosName.empty()) {
      path = dos_->Stat(DosName(dosName), &unused).ok() ||
             (dos_->IsDirectory(DosName(dosName), &directory).ok() && directory);
    }
    // Plain words pass unchanged, and so does a lone "@", which leaves no name to resolve.
    if (!path || dosName.empty()) {
      argv->push_back(w);
      continue;
    }
    // The check comes before the name is resolved, and one refused argument fails the whole start.
    if (!DosNameStaysInside(DosName(dosName))) {
      *why = "argument '" + w + "' names a place outside the working directory";
      return false;
    }
    std::string resolved = dos_ ? dos_->HostPath(DosName(dosName)).str() : dosName;
    argv->push_back(list ? "@" + resolved : resolved);
  }
  return true;
}

// Both kinds of start come through here. The task and its table entry are made only after the
// spawn has succeeded, so a failed start leaves the table and started_ as Poll left them. Polling
// first frees the numbers of tasks that are finished.
Status TaskRunner::Start(const char* commandLine, bool onLine) {
  Poll();
  std::string why;
  // It holds why by reference, so the reason must be set before it is called.
  auto notStarted = [&] {
    return Status::IOError("cannot start '" + std::string(commandLine ? commandLine : "") + "': " + why);
  };
  std::vector<std::string> words;
  std::string name;
  if (!BuildCommand(commandLine, &words, &name, &why)) return notStarted();
  // A number stays taken until Settle erases its task, which can be some time after the process
  // has ended.
  uint16_t number = kFirstTaskNumber;
  while (number < kTaskTableEntries && tasks_.count(number)) ++number;
  if (number >= kTaskTableEntries) {
    why = "the task table is full";
    return notStarted();
  }
  std::string workDir = dos_ ? dos_->HostPath(DosName(".")).str() : ".";

  int out[2] = {-1, -1};
  if (!onLine && pipe2(out, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return notStarted();
  }
  // The pointers lead into the strings of words, which must not change until the spawn has
  // returned.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  SpawnResult spawned = SpawnProgram(argv.data(), [&]() -> int {
    // The child: its standard descriptors, nothing else of the door's.
    if (onLine) {
      // Through copies, so that a line on descriptors 0 and 1 in any
      // order lands right; dup2 clears close-on-exec on 0 and 1.
      int in = dup(lineIn_);
      // With lineIn_ 1 and lineOut_ 0, a direct dup2(1, 0) would replace the output line before it
      // was copied.
      int o = dup(lineOut_);
      dup2(in, 0);
      dup2(o, 1);
    } else {
      int null = open("/dev/null", O_RDONLY);
      // When descriptor 0 was closed beforehand, open itself returns 0 and nothing needs moving.
      if (null >= 0 && null != 0) dup2(null, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
    }
    // Nothing of the door but the three standard streams reaches the
    // program: one call where the system has it (a loop over every possible
    // descriptor costs a third of a second at each start).
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      struct rlimit rl {};
      // The fallback stops at 65536 even when the limit is higher or unlimited; a limit of 1024
      // marks 3 to 1023.
      int maxFd = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? static_cast<int>(rl.rlim_cur) : 65536;
      for (int fd = 3; fd < maxFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // An exec resets caught signals but keeps ignored ones, so the door's ignored SIGPIPE would
    // otherwise pass to the program. The signal mask survives an exec as well and is emptied
    // below.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGALRM, SIGTTIN, SIGTTOU}) {
      sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(workDir.c_str()) != 0) {
      // Stay where we are; the paths in the arguments are resolved already.
    }
    return 0;
  });
  // While the door held its own copy of the write end, reading the pipe would never reach its end.
  CloseFd(&out[1]);
  if (!spawned.Started()) {
    if (spawned.failedCall) {
      why = std::string(spawned.failedCall) + ": " + std::strerror(spawned.error);
    } else if (spawned.error == ENOENT) {
      why = words[0] + " was not found";
    } else if (spawned.error == EACCES) {
      why = words[0] + " is not executable";
    } else {
      why = std::string("cannot run ") + words[0] + ": " + std::strerror(spawned.error);
    }
    CloseFd(&out[0]);
    return notStarted();
  }
  pid_t pid = spawned.pid;

  Task task;
  task.pid = pid;
  task.onLine = onLine;
  task.outFd = out[0];
  // Drain must not block. Only the read end is changed, so the child's writes still wait when the
  // pipe is full.
  if (task.outFd >= 0) fcntl(task.outFd, F_SETFL, fcntl(task.outFd, F_GETFL) | O_NONBLOCK);
  task.exitFd = OpenPidFd(pid);
  tasks_[number] = std::move(task);

  uint8_t* entry = &table_[number * kTaskEntrySize];
  // Clears what the number's previous task left behind, its exit code included.
  std::memset(entry, 0, kTaskEntrySize);
  PutTextField(entry + kTaskEntryName, kTaskEntryNameWidth, name.c_str());
  EncodeFixed32(entry + kTaskEntryPid, static_cast<uint32_t>(pid));
  EncodeFixed16(entry + kTaskEntryKind, onLine ? 1 : 2);
  SetState(number, 0);
  started_ = number;
  return Status::OK();
}

Status TaskRunner::StartOnLine(const char* commandLine) { return Start(commandLine, true); }
Status TaskRunner::StartRelayed(const char* commandLine) { return Start(commandLine, false); }

// Reads until the pipe is empty, at its end, or the buffer is full. With 65000 bytes held, only
// 536 more are asked for; after that the pipe fills up and the child waits.
void TaskRunner::Drain(Task& task) {
  while (task.outFd >= 0 && task.output.size() < kOutputBufferCap) {
    char buf[4096];
    size_t want = kOutputBufferCap - task.output.size();
    ssize_t n = read(task.outFd, buf, want < sizeof(buf) ? want : sizeof(buf));
    if (n > 0) {
      task.output.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe is empty for now but somebody still holds its write end, so it stays open.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    CloseFd(&task.outFd);  // end of the output (or a broken pipe)
  }
}

// Collects the exit status without waiting. Once reaped is set the pid may belong to another
// process, which is why the destructor kills only tasks not yet reaped.
void TaskRunner::Reap(uint16_t number, Task& task) {
  if (task.reaped) return;
  int status = 0;
  pid_t r;
  while ((r = waitpid(task.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == 0) return;
  // A normal exit gives its own code, death by SIGKILL (9) gives 137, and a failing waitpid gives
  // 255.
  int code = r < 0 ? 255 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  task.reaped = true;
  task.reapedAtMs = NowMs();
  CloseFd(&task.exitFd);
  EncodeFixed16(&table_[number * kTaskEntrySize + kTaskEntryExitCode], static_cast<uint16_t>(code));
}

// Frees the number once the process is reaped, the pipe is closed or its grace is over, and the
// output is taken or given up. The table entry keeps its exit code until the number is used again.
void TaskRunner::Settle(uint16_t number) {
  auto it = tasks_.find(number);
  if (it == tasks_.end()) return;
  Task& task = it->second;
  if (!task.reaped) return;
  int64_t since = NowMs() - task.reapedAtMs;
  if (task.outFd >= 0 && since < kEndedGraceMs) return;
  // The time runs from the later of the last read and the reaping: reaped at 1000 and last read at
  // 5000, leftover output is kept until 15000.
  int64_t unread = NowMs() - (task.lastReadMs > task.reapedAtMs ? task.lastReadMs : task.reapedAtMs);
  if (!task.output.empty() && unread < kUnreadGraceMs) return;
  CloseFd(&task.outFd);
  tasks_.erase(it);
  SetState(number, 0xFFFF);
}

void TaskRunner::Poll() {
  // Settle erases from tasks_, which would break the loop over it, so the numbers are gathered
  // first.
  std::vector<uint16_t> numbers;
  for (auto& [number, task] : tasks_) {
    Drain(task);
    Reap(number, task);
    // The child may have written between the first drain and its end; this second one picks up
    // those last bytes.
    if (task.reaped) Drain(task);
    numbers.push_back(number);
  }
  for (uint16_t n : numbers) Settle(n);
}

void TaskRunner::AddPollFds(std::vector<struct pollfd>* fds) {
  for (auto& [number, task] : tasks_) {
    // A pipe whose buffer is full is left out, because it would wake the wait at once with nothing
    // to be done.
    if (task.outFd >= 0 && task.output.size() < kOutputBufferCap) fds->push_back({task.outFd, POLLIN, 0});
    if (task.exitFd >= 0) fds->push_back({task.exitFd, POLLIN, 0});
  }
}

// Bytes already taken from a pipe no longer make its descriptor readable, so a wait on descriptors
// alone would miss them.
bool TaskRunner::OutputWaiting() const {
  for (const auto& [number, task] : tasks_) {
    if (!task.output.empty()) return true;
  }
  return false;
}

bool TaskRunner::LineBusy() {
  Poll();
  for (auto& [number, task] : tasks_) {
    if (task.onLine && !task.reaped) return true;
  }
  return false;
}

int16_t TaskRunner::OutputPending(uint16_t task) {
  auto it = tasks_.find(task);
  if (it == tasks_.end()) return 0;
  Drain(it->second);
  size_t n = it->second.output.size();
  // The count is capped to fit the signed result: 40000 waiting bytes are reported as 32767.
  return static_cast<int16_t>(n > 32767 ? 32767 : n);
}

uint16_t TaskRunner::ReadOutput(uint16_t task, void* buffer, uint16_t capacity) {
  auto it = tasks_.find(task);
  if (it == tasks_.end() || !buffer) return 0;
  Drain(it->second);
  std::string& out = it->second.output;
  size_t n = out.size() < capacity ? out.size() : capacity;
  std::memcpy(buffer, out.data(), n);
  out.erase(0, n);
  it->second.lastReadMs = NowMs();
  // This makes use of the room just freed, and may erase the task, so neither it nor out may be
  // used afterwards.
  Poll();
  return static_cast<uint16_t>(n);
}

}  // namespace qwk
