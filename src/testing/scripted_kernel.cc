/*
 * Plays the kernel and the caller for one door inside the test's own process. The constructor lays
 * out the shared memory and queues a start-up message with its addresses, which Resolve turns back
 * into pointers. A receive on the input queue takes the next script event once InputReady lets it;
 * otherwise it yields, and the yield serves waiting record requests and moves the shared clock.
 * Scripted silences end only as that clock moves. Started programs do not run: they are recorded
 * and their task entries show them as finished at once.
 */
#include "testing/scripted_kernel.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/kernel_layouts.h"
#include "support/le.h"

namespace qwk {

namespace {
// Where the caller records start, counted from kMemoryBase. UserRecord and NodeEntry index memory_
// as if this were 0, so it cannot change alone.
constexpr uint32_t kCallerRecordsAt = 0;
}

ScriptedKernel::ScriptedKernel(ManualClock* clock, int lineCount, int line)
    : clock_(clock),
      lineCount_(lineCount),
      line_(line),
      inputQueue_(static_cast<uint16_t>(2 + 2 * line)),
      terminalQueue_(static_cast<uint16_t>(3 + 2 * line)),
      memory_(static_cast<size_t>(lineCount) * (kUserRecordSize + kNodeEntrySize) + kSystemRecordSize),
      tasks_(static_cast<size_t>(kTaskTableEntries) * kTaskEntrySize) {
  PutStartupMessage();
}

// The message carries addresses in the kernel's numbering, not pointers. The sums here follow the
// same layout as UserRecord, NodeEntry and SystemRecord, so a change of layout has to be made in
// all of them.
void ScriptedKernel::PutStartupMessage() {
  std::vector<uint8_t> m(kStartupMessageSize);
  uint32_t nodes = kMemoryBase + static_cast<uint32_t>(lineCount_) * kUserRecordSize;
  uint32_t system = nodes + static_cast<uint32_t>(lineCount_) * kNodeEntrySize;
  EncodeFixed16(&m[kStartupTypeOffset], kMsgStartup);
  EncodeFixed16(&m[kStartupLineOffset], static_cast<uint16_t>(line_));
  EncodeFixed16(&m[kStartupInputQueueOffset], inputQueue_);
  EncodeFixed16(&m[kStartupTerminalQueueOffset], terminalQueue_);
  EncodeFixed32(&m[kStartupUserRecordsOffset], kMemoryBase + kCallerRecordsAt);
  EncodeFixed32(&m[kStartupNodeTableOffset], nodes);
  EncodeFixed16(&m[kStartupLineCountOffset], static_cast<uint16_t>(lineCount_));
  EncodeFixed32(&m[kStartupSystemRecordOffset], system);
  startupQueue_.push_back(std::move(m));
}

uint8_t* ScriptedKernel::UserRecord(int line) {
  return &memory_[static_cast<size_t>(line) * kUserRecordSize];
}

uint8_t* ScriptedKernel::NodeEntry(int line) {
  return &memory_[static_cast<size_t>(lineCount_) * kUserRecordSize +
                  static_cast<size_t>(line) * kNodeEntrySize];
}

uint8_t* ScriptedKernel::SystemRecord() {
  return &memory_[static_cast<size_t>(lineCount_) * (kUserRecordSize + kNodeEntrySize)];
}

void ScriptedKernel::SetConference(unsigned n, const char* name) {
  PutTextField(SystemRecord() + kConferenceTableOffset + n * kConferenceEntrySize,
               kConferenceEntrySize, name);
}

// Null for a task number beyond the table.
uint8_t* ScriptedKernel::TaskEntry(uint16_t task) {
  return task < kTaskTableEntries ? &tasks_[task * kTaskEntrySize] : nullptr;
}

void ScriptedKernel::Type(const std::string& line) { script_.push_back({Event::Line, line}); }
// quietSince stays -1 until InputReady first meets the event at the front of the script, so the
// silence is timed from then and not from this call.
void ScriptedKernel::Silence(int seconds) {
  Event e{Event::Quiet, ""};
  e.seconds = seconds;
  script_.push_back(e);
}
void ScriptedKernel::HangUp() { script_.push_back({Event::Hang, ""}); }
void ScriptedKernel::SendMessage(uint16_t type, const std::string& text) {
  Event e{Event::Other, text};
  e.type = type;
  script_.push_back(e);
}

// Only these two queues are really stored. Input is made from the script as it is received, so the
// line's own queues count as 0 here.
size_t ScriptedKernel::QueueLength(uint16_t queue) const {
  if (queue == kStartupQueue) return startupQueue_.size();
  if (queue == kServiceQueue) return serviceQueue_.size();
  return 0;
}

void ScriptedKernel::ResidentCheck(uint16_t* ax, uint16_t* bx) {
  *ax = resident ? 0x1956 : 0;
  *bx = resident ? 1 : 0;
}

void ScriptedKernel::RunServiceTask() { ServeRecordRequests(serviceQueue_, records); }

// onYield comes first, so a record request it queues can be served in the same turn; the clock
// moves last.
void ScriptedKernel::Yield() {
  if (onYield) onYield();
  RunServiceTask();
  clock_->Advance(yieldStep);
}

void ScriptedKernel::Pause(uint16_t count) {
  pauses.push_back(count);
  if (onPause) onPause(count);
}

// More than a test: it drops silences that have passed and moves a due answer into the script, so
// QueuePending on the input queue does so too.
bool ScriptedKernel::InputReady() {
  while (!script_.empty() && script_.front().kind == Event::Quiet) {
    Event& e = script_.front();
    // Silence(5) first met at time 100 holds input back until the clock reads 105. A second
    // silence behind it starts counting only when it reaches the front.
    if (e.quietSince < 0) e.quietSince = clock_->Now();
    if (clock_->Now() - e.quietSince < e.seconds) return false;
    script_.pop_front();
  }
  // Answers are looked at only when the script is empty. The search goes on from the end of the
  // last matched prompt, so two answers to the same prompt need it to be shown twice.
  if (script_.empty() && !answers_.empty()) {
    size_t at = shown.find(answers_.front().first, answeredUpTo_);
    if (at == std::string::npos) return false;  // its question has not come yet
    answeredUpTo_ = at + answers_.front().first.size();
    Type(answers_.front().second);
    answers_.pop_front();
  }
  return true;  // a message, or the end of the script (taken as a hang-up)
}

void ScriptedKernel::Answer(const std::string& prompt, const std::string& line) {
  answers_.emplace_back(prompt, line);
}

// Tells whether something waits, as 0 or 1, and not how many messages there are.
uint16_t ScriptedKernel::QueuePending(uint16_t queue) {
  if (queue == kStartupQueue) return startupQueue_.empty() ? 0 : 1;
  if (queue == inputQueue_) return InputReady() ? 1 : 0;
  return 0;
}

void ScriptedKernel::QueueSend(uint16_t queue, const void* message, uint16_t length) {
  const auto* bytes = static_cast<const uint8_t*>(message);
  if (queue == kServiceQueue) {
    ServiceMessage m;
    std::memcpy(&m, message, sizeof(m) < length ? sizeof(m) : length);
    serviceQueue_.push_back(m);
  } else if (queue == kStartupQueue) {
    startupQueue_.emplace_back(bytes, bytes + length);
  } else if (queue == terminalQueue_ && length >= 4) {
    uint16_t type = DecodeFixed16(bytes);
    if (type == kMsgText && length > 4) {
      // The text starts behind the four-byte head and ends at its NUL or at the end of the
      // message, whichever comes first, so an unterminated text does not run past the buffer.
      shown.append(reinterpret_cast<const char*>(bytes + 4), strnlen(reinterpret_cast<const char*>(bytes + 4), length - 4u));
    } else if (type != kMsgText) {
      notices.push_back(type);
    }
  }
}

// Gives the number of bytes copied, or -2 when there is no message. An empty start-up or input
// queue costs one Yield, so a door that polls in a loop moves the clock by doing so.
int16_t ScriptedKernel::QueueReceive(uint16_t queue, void* buffer, uint16_t capacity) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (queue == kStartupQueue) {
    if (startupQueue_.empty()) {
      Yield();
      return -2;
    }
    std::vector<uint8_t> m = std::move(startupQueue_.front());
    startupQueue_.pop_front();
    size_t n = m.size() < capacity ? m.size() : capacity;
    std::memcpy(out, m.data(), n);
    return static_cast<int16_t>(n);
  }
  if (queue != inputQueue_) return -2;
  if (!InputReady()) {
    Yield();  // waiting inside the receive, as the real kernel does
    return -2;
  }
  // Two 16-bit words come first, the type and a second word; a typed "abc" makes 4 + 3 + 1 = 8
  // bytes with its NUL. A hang-up is the head alone.
  std::vector<uint8_t> m(4, 0);
  // A script that has run out reads as a hang-up at each further receive, so a door that asks for
  // more input than the test scripted does not wait for ever.
  if (script_.empty() || script_.front().kind == Event::Hang) {
    EncodeFixed16(&m[0], kMsgHangUp);
  } else {
    const Event& e = script_.front();
    EncodeFixed16(&m[0], e.kind == Event::Line ? kMsgText : e.type);
    EncodeFixed16(&m[2], 1);
    m.insert(m.end(), e.text.begin(), e.text.end());
    m.push_back(0);
  }
  if (!script_.empty()) script_.pop_front();
  size_t n = m.size() < capacity ? m.size() : capacity;
  std::memcpy(out, m.data(), n);
  // A message that fills the buffer ends in NUL even when it was cut: "abcdef" into 8 bytes
  // arrives as "abc" and a NUL. The rest of the line is gone, as its event has left the script.
  if (n == capacity && capacity > 4) out[capacity - 1] = 0;
  return static_cast<int16_t>(n);
}

void ScriptedKernel::EnterExclusive() {
  ++exclusiveDepth;
  ++exclusiveEntries;
}
void ScriptedKernel::LeaveExclusive() { --exclusiveDepth; }

uint16_t ScriptedKernel::NewTask(bool relayOutput) {
  uint16_t task = nextTask_++;
  if (task >= kTaskTableEntries) task = nextTask_ = 2;
  // Numbers not yet used get an empty output, which reads as nothing pending.
  if (taskOutput_.size() <= task) taskOutput_.resize(task + 1);
  taskOutput_[task] = relayOutput ? dosProgramOutput : std::string();
  // The task has run to its end by the time the door looks.
  EncodeFixed16(TaskEntry(task) + kTaskEntryStateOffset, 0xFFFF);
  EncodeFixed16(TaskEntry(task) + kTaskEntryExitCode, taskExitCode);
  return task;
}

// Returns 1 for success, not the task number, which GetStartedTask gives; StartDosProgram returns
// the number itself. In both, a refused launch returns 0, is still recorded, and leaves the last
// started task as it was.
uint16_t ScriptedKernel::StartTask(const char* commandLine, uint16_t, uint16_t) {
  startedTasks.push_back(commandLine);
  if (!onStartTask(commandLine)) return 0;
  if (!startupQueue_.empty()) startupQueue_.pop_front();  // the task takes its start-up message
  startedTask_ = NewTask(false);
  return 1;
}

uint16_t ScriptedKernel::StartDosProgram(const char* commandLine, uint16_t, uint16_t) {
  startedDosPrograms.push_back(commandLine);
  if (!onStartDosProgram(commandLine)) return 0;
  startedTask_ = NewTask(true);
  return startedTask_;
}

// Held to what an int16_t can carry: 40000 waiting bytes show as 32767 until some have been read.
int16_t ScriptedKernel::TaskOutputPending(uint16_t task) {
  if (task >= taskOutput_.size()) return 0;
  size_t n = taskOutput_[task].size();
  return static_cast<int16_t>(n > 32767 ? 32767 : n);
}

// What is read is also removed: 10 bytes read with a capacity of 4 come as 4, 4 and 2, then 0.
uint16_t ScriptedKernel::ReadTaskOutput(uint16_t task, void* buffer, uint16_t capacity) {
  if (task >= taskOutput_.size()) return 0;
  std::string& out = taskOutput_[task];
  size_t n = out.size() < capacity ? out.size() : capacity;
  std::memcpy(buffer, out.data(), n);
  out.erase(0, n);
  return static_cast<uint16_t>(n);
}

uint8_t* ScriptedKernel::Resolve(uint32_t address, uint32_t size) {
  auto inside = [&](uint32_t base, std::vector<uint8_t>& region) -> uint8_t* {
    if (address < base) return nullptr;
    // 64 bits wide, so that offset + size cannot wrap round and pass the test. A range has to lie
    // wholly inside one region; it may end exactly at the region's end.
    uint64_t offset = address - base;
    if (offset + size > region.size()) return nullptr;
    return region.data() + offset;
  };
  if (uint8_t* p = inside(kMemoryBase, memory_)) return p;
  return inside(kTaskBase, tasks_);
}

// onEnd runs before the text goes out. _exit flushes no stdio buffers, so both streams are flushed
// by hand, stdout for whatever onEnd printed there.
void ScriptedKernel::EndProgram(int code) {
  if (onEnd) onEnd(code);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  _exit(code);
}

}  // namespace qwk
