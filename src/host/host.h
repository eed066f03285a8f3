// The door's side of the host kernel: what attach obtained (HostSession), the
// wrappers over each kernel service, and the door's only caller input and
// output (PrintFormatted, PrintText, ReadLineTimed, ReadLine, SendNotice).
//
// One Host record exists per door; it owns the one 1024-byte terminal message
// buffer that every input and output operation shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel_layouts.h"
#include "platform/dos.h"
#include "platform/kernel.h"
#include "platform/service_blocks.h"
#include "support/status.h"

namespace qwk {

struct HostSession {
  int16_t lineNumber = 0;
  uint16_t inputQueue = 0;
  uint16_t terminalQueue = 0;
  int16_t lineCount = 0;
  uint32_t userRecords = 0;
  uint32_t nodeTable = 0;
  uint32_t systemRecord = 0;
  uint32_t caller = 0;        // userRecords + lineNumber * 620
  uint16_t taskId = 0;
  uint32_t taskTable = 0;
  uint8_t startup[kStartupMessageSize] = {};  // the start-up message as received
};

struct Host {
  Kernel* kernel = nullptr;
  Dos* dos = nullptr;  // the clock for deadlines
  HostSession session;
  uint8_t message[kTerminalMessageSize] = {};
  // The one request block of record-file requests: one is outstanding at a
  // time, and the service task reads it in the door's memory.
  HostRequest request;
  // The named file pairs of the record-file service the door keeps open
  // for its life (OpenKeptPair, request.h): the data file's DOS name, the
  // handle the service gave it and the file it was then.
  struct KeptPair {
    std::string data;
    int16_t handle = -1;
    uint64_t fileId = 0;
  };
  std::vector<KeptPair> keptPairs;

  // The caller's UserRecord, the line's node entry, the conference table
  // entry n, in the kernel's memory (never null after attach: attach ends
  // the door when the kernel's records cannot be resolved).
  uint8_t* Caller();
  uint8_t* NodeEntry(int line);
  uint8_t* SystemRecord();
  // The name of host conference n (at most 29 characters), "" when none.
  const char* ConferenceName(unsigned n, char* out /*30 bytes*/);
  // How long the menu waits for a choice: the kernel's setting in the
  // system record, or `fallback` where it gives none.
  int MenuTimeoutSeconds(int fallback);
};

// Service wrappers (one per kernel service).
bool HostPresent(Host& host);
void Yield(Host& host);
void Pause(Host& host, uint16_t count);
bool QueuePending(Host& host, uint16_t queue);
void QueueSend(Host& host, uint16_t queue, const void* message, uint16_t length);
// Repeats the receive until something was queued; returns the length.
int16_t QueueReceive(Host& host, uint16_t queue, void* buffer, uint16_t capacity);
void EnterExclusive(Host& host);
void LeaveExclusive(Host& host);
// Ends the door's program. The door calls it in one place (RunDoor), where
// every Ended result arrives; everything below returns Ended instead.
[[noreturn]] void EndDoor(Host& host, int code);
// One event for the board's log (the sysop's record, never the caller's).
void LogEvent(Host& host, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Attach: proves the kernel resident, takes the start-up message from queue
// 1 and fills the session (the line number in session.lineNumber). Ended
// when the kernel is absent (said on standard output), a hang-up arrives, no
// start-up message comes in 20 s or its records cannot be resolved.
Status HostAttach(Host& host);

// Caller output. Texts are sent as they are; lines end in "\r".
int16_t PrintFormatted(Host& host, const char* format, ...) __attribute__((format(printf, 2, 3)));
int16_t PrintText(Host& host, const char* text);
void SendNotice(Host& host, uint16_t type);
// Reports a failure where the menu choice's driver meets it: the caller is
// told its shown() text, then its message() goes to the board's log (each
// only when there is one). Nothing for OK.
void ReportFailure(Host& host, const Status& failure);

// Caller input: a line into `buffer` (maxLength + 1 bytes), its length in
// *length when given. Ended on a hang-up; ReadLineTimed gives TimedOut (the
// buffer untouched) when no line came in `seconds`.
Status ReadLineTimed(Host& host, char* buffer, int16_t maxLength, int seconds, int16_t* length = nullptr);
Status ReadLine(Host& host, char* buffer, int16_t maxLength, int16_t* length = nullptr);

}  // namespace qwk
