// A kernel for tests. It holds the kernel's memory (caller records, node
// table, system record, task table) in this process, a caller script (lines
// to type, silences, a hang-up), records what the door showed, carries out
// record-file requests against a RecordService the test provides, answers
// program launches through callbacks, and moves a ManualClock the test shares
// with the door's file layer: every Yield advances it by `yieldStep` seconds.
//
// When the door ends, the text it showed is written to standard error before
// the process exits, so that death tests can match it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/records.h"
#include "testing/manual_clock.h"

namespace qwk {

class ScriptedKernel : public Kernel {
 public:
  explicit ScriptedKernel(ManualClock* clock, int lineCount = 4, int line = 0);

  // --- the kernel's memory -------------------------------------------------
  uint8_t* UserRecord(int line);
  uint8_t* NodeEntry(int line);
  uint8_t* SystemRecord();
  void SetConference(unsigned n, const char* name);
  uint8_t* TaskEntry(uint16_t task);

  // --- the caller ------------------------------------------------------------
  void Type(const std::string& line);         // a typed line (type 1, word 1)
  void Silence(int seconds);                  // no input for that long
  void HangUp();                              // type 8
  // A line typed only once the door has shown `prompt` (after the prompt of
  // the answer before): answers wait for their questions, so a door that
  // drains its input while it works cannot take them early. While answers
  // wait and nothing else is scripted, the line is quiet, not hung up.
  void Answer(const std::string& prompt, const std::string& line);
  void SendMessage(uint16_t type, const std::string& text = "");  // any other message
  // What the door showed (type-1 texts, concatenated) and its notices.
  std::string shown;
  std::vector<std::string> logged;  // the board-log events, in order
  std::vector<uint16_t> notices;
  std::vector<uint16_t> pauses;

  // --- set-up ----------------------------------------------------------------
  bool resident = true;
  int64_t yieldStep = 1;
  RecordService* records = nullptr;  // not owned; requests fail without one
  // Launches: return true to start the program. A DOS program's output is
  // what `dosProgramOutput` holds at the time of the start.
  std::function<bool(const std::string&)> onStartTask = [](const std::string&) { return true; };
  std::function<bool(const std::string&)> onStartDosProgram = [](const std::string&) { return true; };
  std::string dosProgramOutput;
  // The exit code every started program ends with.
  uint16_t taskExitCode = 0;
  std::vector<std::string> startedTasks;
  std::vector<std::string> startedDosPrograms;
  // Called as the door ends, before the text is written out: a death test
  // prints here what it wants to match.
  std::function<void(int code)> onEnd;
  // Called at every Yield: another task's work, as a test stages it.
  std::function<void()> onYield;
  // Called at every Pause (after it is recorded): a test whose door waits
  // for another process lets the time pass here.
  std::function<void(uint16_t count)> onPause;
  int exclusiveDepth = 0;
  int exclusiveEntries = 0;

  // Queue contents, for tests that look at the hand-off queue.
  size_t QueueLength(uint16_t queue) const;
  void PutStartupMessage();  // (re)queues the line's start-up message in queue 1

  uint16_t inputQueue() const { return inputQueue_; }
  uint16_t terminalQueue() const { return terminalQueue_; }

  // Kernel
  void ResidentCheck(uint16_t* ax, uint16_t* bx) override;
  void Yield() override;
  void Pause(uint16_t count) override;
  uint16_t QueuePending(uint16_t queue) override;
  void QueueSend(uint16_t queue, const void* message, uint16_t length) override;
  int16_t QueueReceive(uint16_t queue, void* buffer, uint16_t capacity) override;
  void EnterExclusive() override;
  void LeaveExclusive() override;
  uint16_t StartTask(const char* commandLine, uint16_t cx, uint16_t dx) override;
  uint16_t GetTaskId() override { return 5; }
  uint32_t GetTaskTable() override { return kTaskBase; }
  uint16_t GetStartedTask() override { return startedTask_; }
  uint16_t ReadTaskOutput(uint16_t task, void* buffer, uint16_t capacity) override;
  uint16_t StartDosProgram(const char* commandLine, uint16_t cx, uint16_t dx) override;
  int16_t TaskOutputPending(uint16_t task) override;
  uint8_t* Resolve(uint32_t address, uint32_t size) override;
  [[noreturn]] void EndProgram(int code) override;
  void LogEvent(const char* event) override { logged.push_back(event ? event : ""); }

  static constexpr uint32_t kMemoryBase = 0x00100000;
  static constexpr uint32_t kTaskBase = 0x00200000;

 private:
  struct Event {
    enum Kind { Line, Quiet, Hang, Other } kind;
    std::string text;
    int seconds = 0;
    uint16_t type = 0;
    int64_t quietSince = -1;
  };
  bool InputReady();  // drops elapsed silences; true when a message is ready
  void RunServiceTask();
  uint16_t NewTask(bool relayOutput);

  ManualClock* clock_;
  int lineCount_, line_;
  uint16_t inputQueue_, terminalQueue_;
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> tasks_;
  std::deque<Event> script_;
  std::deque<std::pair<std::string, std::string>> answers_;
  size_t answeredUpTo_ = 0;  // where the next answer's prompt is looked for
  std::deque<std::vector<uint8_t>> startupQueue_;
  std::deque<ServiceMessage> serviceQueue_;
  uint16_t startedTask_ = 0;
  uint16_t nextTask_ = 2;
  std::vector<std::string> taskOutput_;
};

}  // namespace qwk
