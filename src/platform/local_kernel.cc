#include "platform/local_kernel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/kernel_layouts.h"
#include "support/le.h"

namespace qwk {

LocalKernel::LocalKernel(Dos* dos, int lineIn, int lineOut) : parent_(getppid()), terminal_(lineIn, lineOut) {
  // The line's lock, inherited from `mirlow run`: held for as long as this
  // process lives, and never passed on to the programs it starts.
  if (const char* held = std::getenv("MIRLOW_LINE_LOCK")) {
    int fd = std::atoi(held);
    if (fd > 2 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) lineLockFd_ = fd;
    unsetenv("MIRLOW_LINE_LOCK");
  }
  const char* board = std::getenv("MIRLOW_BOARD");
  const char* line = std::getenv("MIRLOW_LINE");
  if (!board || !*board || !line || !*line) return;
  char* end = nullptr;
  long n = std::strtol(line, &end, 10);
  if (*end != '\0' || n < 0) return;
  std::string error;
  if (!shared_.Open(std::string(board) + "/shared.mem", &error)) return;
  if (n >= shared_.lines()) return;
  board_ = board;
  line_ = static_cast<int>(n);
  lockFd_ = open((board_ + "/kernel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return;
  inputQueue_ = static_cast<uint16_t>(2 + 2 * line_);
  terminalQueue_ = static_cast<uint16_t>(3 + 2 * line_);
  records_ = OpenRecordService(board_ + "/board.db", dos);
  tasks_ = std::make_unique<TaskRunner>(board_ + "/programs.cfg", dos, lineIn, lineOut);
  resident_ = true;

  // The start-up message the kernel leaves for the task it launched.
  std::vector<uint8_t> m(kStartupMessageSize, 0);
  int lines = shared_.lines();
  EncodeFixed16(&m[kStartupTypeOffset], kMsgStartup);
  EncodeFixed16(&m[kStartupLineOffset], static_cast<uint16_t>(line_));
  EncodeFixed16(&m[kStartupInputQueueOffset], inputQueue_);
  EncodeFixed16(&m[kStartupTerminalQueueOffset], terminalQueue_);
  EncodeFixed32(&m[kStartupUserRecordsOffset], kSharedBase + SharedUserRecordsOffset());
  EncodeFixed32(&m[kStartupNodeTableOffset], kSharedBase + SharedNodeTableOffset(lines));
  EncodeFixed16(&m[kStartupLineCountOffset], static_cast<uint16_t>(lines));
  EncodeFixed32(&m[kStartupSystemRecordOffset], kSharedBase + SharedSystemRecordOffset(lines));
  startupQueue_.push_back(std::move(m));

  TerminalLine::InstallHangupHandler();
  terminal_.Acquire();
  // A store nobody can read would make the door find no mail and say
  // nothing: the caller and the sysop are told.
  if (!records_->Readable()) {
    static const char kUnreadable[] = "The board's records cannot be read now; no mail can be found.\r\n";
    terminal_.Write(kUnreadable, sizeof(kUnreadable) - 1);
    LogEvent(("the record store " + board_ + "/board.db cannot be read").c_str());
  }
}

LocalKernel::~LocalKernel() {
  terminal_.Release();
  if (lockFd_ >= 0) close(lockFd_);
  if (lineLockFd_ >= 0) close(lineLockFd_);
}

void LocalKernel::ResidentCheck(uint16_t* ax, uint16_t* bx) {
  *ax = resident_ ? 0x1956 : 0;
  *bx = resident_ ? 1 : 0;
}

bool LocalKernel::RunServiceTask() { return ServeRecordRequests(serviceQueue_, records_.get()); }

void LocalKernel::Watch() {
  if (!tasks_) return;
  tasks_->Poll();
  if (lineLent_ && !tasks_->LineBusy()) {
    lineLent_ = false;
    terminal_.Acquire();  // the program gave the line back
  }
}

namespace {

// Milliseconds until just after the clock's next whole second.
int MillisecondsToNextSecond() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int>(1000 - now.tv_nsec / 1000000) + 1;
}

}  // namespace

void LocalKernel::Wait(int milliseconds, bool forLine) {
  std::vector<struct pollfd> fds;
  if (!lineLent_ && !terminal_.hungUp()) fds.push_back({terminal_.inputFd(), POLLIN, 0});
  bool idle = forLine && fds.size() == 1 && serviceQueue_.empty();
  // A task's output already taken from its pipe is there to be read now:
  // the door only looks at the line in passing.
  if (tasks_ && tasks_->OutputWaiting()) {
    idle = false;
    milliseconds = 0;
  }
  if (tasks_) tasks_->AddPollFds(&fds);
  // Idle, waiting for the caller and nothing but the caller's line can need
  // the door: it sleeps on the line until input, a signal (a hang-up) or
  // the clock's next second,
  // after which every deadline the door keeps (in whole seconds of that
  // clock) is looked at as before.
  if (idle && fds.size() == 1) milliseconds = MillisecondsToNextSecond();
  if (fds.empty()) {
    struct timespec ts {0, milliseconds * 1000000L};
    nanosleep(&ts, nullptr);
  } else {
    poll(fds.data(), fds.size(), milliseconds);
  }
  Watch();
  if (!lineLent_) terminal_.Pump();
}

void LocalKernel::Yield() {
  // Pending requests are served at once; otherwise give up the time slice.
  // Only a door that has just looked for the caller's input and found none
  // waits for the caller; any other Yield is a door waiting on something
  // else (a program's end, a file another task holds), which must see it
  // at once rather than at the next whole second.
  bool forLine = lineAsked_;
  lineAsked_ = false;
  if (RunServiceTask()) return;
  Wait(kYieldMilliseconds, forLine);
  RunServiceTask();
}

void LocalKernel::Pause(uint16_t count) {
  lineAsked_ = false;  // the door has gone on to other work
  struct timespec ts {};
  long ms = static_cast<long>(count) * kPauseMilliseconds;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint16_t LocalKernel::QueuePending(uint16_t queue) {
  lineAsked_ = false;
  if (queue == kStartupQueue) return startupQueue_.empty() ? 0 : 1;
  if (queue == inputQueue_) {
    if (!lineLent_) terminal_.Pump();
    lineAsked_ = !terminal_.HasMessage();
    return lineAsked_ ? 0 : 1;
  }
  if (queue == kServiceQueue) return serviceQueue_.empty() ? 0 : 1;
  return 0;
}

void LocalKernel::QueueSend(uint16_t queue, const void* message, uint16_t length) {
  lineAsked_ = false;  // the door has gone on to other work
  const auto* bytes = static_cast<const uint8_t*>(message);
  if (queue == kServiceQueue) {
    ServiceMessage m;
    if (length < sizeof(m)) return;
    std::memcpy(&m, message, sizeof(m));
    serviceQueue_.push_back(m);
  } else if (queue == kStartupQueue) {
    startupQueue_.emplace_back(bytes, bytes + length);
  } else if (queue == terminalQueue_ && length >= 4) {
    // Text for the caller; notices (types 7, 8, 13, 14, 22, 23, 24) ask a
    // terminal line for nothing.
    if (DecodeFixed16(bytes) == kMsgText && length > 4) {
      const char* text = reinterpret_cast<const char*>(bytes + 4);
      terminal_.Write(text, strnlen(text, length - 4u));
    }
  }
}

int16_t LocalKernel::QueueReceive(uint16_t queue, void* buffer, uint16_t capacity) {
  std::vector<uint8_t> m;
  if (queue == kStartupQueue) {
    if (startupQueue_.empty()) {
      Wait(kYieldMilliseconds, true);
      return -2;
    }
    m = std::move(startupQueue_.front());
    startupQueue_.pop_front();
  } else if (queue == inputQueue_) {
    if (!QueuePending(queue)) {
      Wait(kYieldMilliseconds, true);
      RunServiceTask();
      if (!terminal_.HasMessage()) return -2;
    }
    m = terminal_.PopMessage();
  } else {
    Wait(kYieldMilliseconds, false);
    return -2;
  }
  size_t n = m.size() < capacity ? m.size() : capacity;
  std::memcpy(buffer, m.data(), n);
  if (n == capacity && n > 4) static_cast<uint8_t*>(buffer)[n - 1] = 0;
  return static_cast<int16_t>(n);
}

void LocalKernel::EnterExclusive() {
  lineAsked_ = false;  // the door has gone on to other work
  if (exclusiveDepth_++ > 0 || lockFd_ < 0) return;
  while (flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

void LocalKernel::LeaveExclusive() {
  if (exclusiveDepth_ == 0) return;
  if (--exclusiveDepth_ == 0 && lockFd_ >= 0) flock(lockFd_, LOCK_UN);
}

uint16_t LocalKernel::StartTask(const char* commandLine, uint16_t, uint16_t) {
  lineAsked_ = false;  // the door has gone on to other work
  if (!tasks_) return 0;
  // The program works on the caller's line directly: give it the line in
  // the mode it had, and take it back when the program has ended.
  terminal_.Release();
  Status started = tasks_->StartOnLine(commandLine);
  if (!started.ok()) {
    LogEvent(started.message().c_str());
    terminal_.Acquire();
    return 0;
  }
  lineLent_ = true;
  // The started task takes its start-up message from queue 1.
  if (!startupQueue_.empty()) startupQueue_.pop_front();
  return 1;
}

uint16_t LocalKernel::GetStartedTask() { return tasks_ ? tasks_->StartedTask() : 0; }

uint16_t LocalKernel::StartDosProgram(const char* commandLine, uint16_t, uint16_t) {
  lineAsked_ = false;  // the door has gone on to other work
  if (!tasks_) return 0;
  Status started = tasks_->StartRelayed(commandLine);
  if (!started.ok()) LogEvent(started.message().c_str());
  return started.ok() ? 1 : 0;
}

int16_t LocalKernel::TaskOutputPending(uint16_t task) {
  lineAsked_ = false;  // the door has gone on to other work
  if (!tasks_) return 0;
  tasks_->Poll();
  return tasks_->OutputPending(task);
}

uint16_t LocalKernel::ReadTaskOutput(uint16_t task, void* buffer, uint16_t capacity) {
  return tasks_ ? tasks_->ReadOutput(task, buffer, capacity) : 0;
}

uint8_t* LocalKernel::Resolve(uint32_t address, uint32_t size) {
  if (address >= kSharedBase && shared_.data()) {
    uint64_t offset = address - kSharedBase;
    if (offset + size <= shared_.size()) return shared_.data() + offset;
  }
  if (address >= kTaskBase && tasks_) {
    uint64_t offset = address - kTaskBase;
    if (offset + size <= kTaskTableEntries * kTaskEntrySize) return tasks_->Table() + offset;
  }
  return nullptr;
}

void LocalKernel::LogEvent(const char* event) {
  if (!resident_ || !event) return;
  std::string caller;
  if (uint8_t* record = shared_.UserRecord(line_)) caller = CallerRecord(record).name();
  AppendBoardLog(board_, line_, caller, event);
}

void LocalKernel::EndProgram(int code) {
  // A door whose mirlow run died before it gets no log-off: the line's
  // activity text, which would keep the door from every other line, is
  // cleared here.
  if (resident_ && getppid() != parent_) {
    if (uint8_t* node = shared_.NodeEntry(line_)) PutTextField(node + kNodeActivity, kNodeActivityWidth, "");
  }
  while (exclusiveDepth_ > 0) LeaveExclusive();
  terminal_.Release();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace qwk
