// Service wrappers, attach and terminal input/output over the Kernel.
#include "host/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qwk {

// The session keeps the kernel's own 32-bit addresses, so each access goes through Resolve to get
// a pointer the door can use.
uint8_t* Host::Caller() { return kernel->Resolve(session.caller, kUserRecordSize); }

// The line must lie in 0..lineCount-1. It is not tested here; HostAttach does so for the door's
// own line.
uint8_t* Host::NodeEntry(int line) {
  return kernel->Resolve(session.nodeTable + static_cast<uint32_t>(line) * kNodeEntrySize,
                         kNodeEntrySize);
}

uint8_t* Host::SystemRecord() { return kernel->Resolve(session.systemRecord, kSystemRecordSize); }

int Host::MenuTimeoutSeconds(int fallback) {
  uint8_t* system = SystemRecord();
  // A record that cannot be resolved reads as 0, the same as a setting of 0, so both lead to the
  // fallback.
  uint16_t seconds = system ? DecodeFixed16(system + kMenuTimeoutOffset) : 0;
  return seconds == 0 ? fallback : seconds;
}

const char* Host::ConferenceName(unsigned n, char* out) {
  // Emptied first, so an n past the table or an unresolved record still gives the caller a
  // terminated "".
  out[0] = '\0';
  uint8_t* system = SystemRecord();
  if (system && n < kConferenceCount) {
    GetTextField(system + kConferenceTableOffset + n * kConferenceEntrySize, kConferenceEntrySize,
                 out, kConferenceEntrySize);
  }
  return out;
}

bool HostPresent(Host& host) {
  // Both start at zero, so a check that leaves them untouched reads as no kernel.
  uint16_t ax = 0, bx = 0;
  host.kernel->ResidentCheck(&ax, &bx);
  return ax == 0x1956 && bx != 0;
}

void Yield(Host& host) { host.kernel->Yield(); }
void Pause(Host& host, uint16_t count) { host.kernel->Pause(count); }
bool QueuePending(Host& host, uint16_t queue) { return host.kernel->QueuePending(queue) != 0; }

void QueueSend(Host& host, uint16_t queue, const void* message, uint16_t length) {
  host.kernel->QueueSend(queue, message, length);
}

int16_t QueueReceive(Host& host, uint16_t queue, void* buffer, uint16_t capacity) {
  int16_t n;
  // Only -2 repeats the receive. Any other result, a negative one included, goes back to the
  // caller as it came.
  do {
    n = host.kernel->QueueReceive(queue, buffer, capacity);
  } while (n == -2);
  return n;
}

void EnterExclusive(Host& host) { host.kernel->EnterExclusive(); }
void LeaveExclusive(Host& host) { host.kernel->LeaveExclusive(); }

void EndDoor(Host& host, int code) {
  host.kernel->EndProgram(code);
  std::_Exit(code);  // a kernel's EndProgram never returns; this keeps the promise if one did
}

void LogEvent(Host& host, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // An event longer than 511 characters is cut to fit; the count returned is used only to detect a
  // formatting error.
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n >= 0 && host.kernel) host.kernel->LogEvent(text);
}

Status HostAttach(Host& host) {
  if (!HostPresent(host)) {
    // No kernel: no caller to tell, only whoever started the program.
    std::fputs("Mirlow BBS not running.\n", stdout);
    std::fflush(stdout);
    return Status::Ended();
  }
  HostSession& s = host.session;
  s.taskTable = host.kernel->GetTaskTable();
  s.taskId = host.kernel->GetTaskId();

  uint8_t* m = s.startup;
  EncodeFixed16(m + kStartupTypeOffset, 0);
  int64_t deadline = host.dos->Now() + 20;
  // Messages of other types are taken off the queue and dropped. The deadline is looked at only
  // when the queue is empty, so a start-up message already waiting is still accepted after a slow
  // start.
  for (;;) {
    if (QueuePending(host, kStartupQueue)) {
      QueueReceive(host, kStartupQueue, m, kStartupMessageSize);
      uint16_t type = DecodeFixed16(m + kStartupTypeOffset);
      if (type == kMsgHangUp) return Status::Ended();
      if (type == kMsgStartup) break;
    } else if (host.dos->Now() > deadline) {
      return Status::Ended();
    } else {
      Yield(host);
    }
  }
  // The fields are copied out, but the message itself stays whole in s.startup because
  // RunHostProgram sends it on to the programs it starts.
  s.lineNumber = DecodeSigned16(m + kStartupLineOffset);
  s.inputQueue = DecodeFixed16(m + kStartupInputQueueOffset);
  s.terminalQueue = DecodeFixed16(m + kStartupTerminalQueueOffset);
  s.userRecords = DecodeFixed32(m + kStartupUserRecordsOffset);
  s.nodeTable = DecodeFixed32(m + kStartupNodeTableOffset);
  s.lineCount = DecodeSigned16(m + kStartupLineCountOffset);
  s.systemRecord = DecodeFixed32(m + kStartupSystemRecordOffset);
  s.caller = s.userRecords + static_cast<uint32_t>(s.lineNumber) * kUserRecordSize;
  // A start-up message whose records the kernel cannot show is unusable;
  // ending here spares every caller of Caller(), NodeEntry() and
  // SystemRecord() a null check.
  if (s.lineNumber < 0 || s.lineNumber >= s.lineCount || !host.Caller() ||
      !host.NodeEntry(s.lineNumber) || !host.SystemRecord()) {
    return Status::Ended();
  }
  return Status::OK();
}

// Sends one text message of at most kTerminalMaxText characters.
static void SendTextPiece(Host& host, const char* text, size_t length) {
  uint8_t* m = host.message;
  EncodeFixed16(m, kMsgText);
  EncodeFixed16(m + 2, static_cast<uint16_t>(host.session.lineNumber));
  std::memcpy(m + kTerminalTextOffset, text, length);
  m[kTerminalTextOffset + length] = 0;
  // The 5 is the type and line number, two bytes each, plus the closing NUL: "hello" goes out as
  // 10 bytes.
  QueueSend(host, host.session.terminalQueue, m, static_cast<uint16_t>(length + 5));
}

// Longer texts than one message holds go out in several messages, in order,
// so nothing is cut.
static int16_t SendText(Host& host, const char* text, size_t length) {
  size_t done = 0;
  // The test comes last so that an empty text still sends one message, holding just the NUL.
  do {
    size_t piece = length - done;
    if (piece > kTerminalMaxText) piece = kTerminalMaxText;
    SendTextPiece(host, text + done, piece);
    done += piece;
  } while (done < length);
  // The result is capped to fit int16_t; a text of 40000 characters is sent in full but reported
  // as 32767.
  return static_cast<int16_t>(length > 32767 ? 32767 : length);
}

int16_t PrintFormatted(Host& host, const char* format, ...) {
  char small[kTerminalTextCapacity];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up the list it is given. It gets the copy, so args is still unread if
  // the text must be formatted again into the larger buffer.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  int16_t result = 0;
  if (n < 0) {
    result = 0;
  } else if (static_cast<size_t>(n) < sizeof(small)) {
    result = SendText(host, small, static_cast<size_t>(n));
  } else {
    // The extra byte is for the NUL vsnprintf writes; SendText is given n without it and
    // terminates each piece itself.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    result = SendText(host, big.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return result;
}

int16_t PrintText(Host& host, const char* text) { return SendText(host, text, std::strlen(text)); }

void ReportFailure(Host& host, const Status& failure) {
  if (failure.ok()) return;
  if (!failure.shown().empty()) PrintText(host, failure.shown().c_str());
  // The message goes in as an argument, not as the format, so a percent sign in it is logged as it
  // stands.
  if (!failure.message().empty()) LogEvent(host, "%s", failure.message().c_str());
}

void SendNotice(Host& host, uint16_t type) {
  uint8_t* m = host.message;
  EncodeFixed16(m, type);
  EncodeFixed16(m + 2, static_cast<uint16_t>(host.session.lineNumber));
  // A notice is the bare header, type and line number, with no text or NUL after it.
  QueueSend(host, host.session.terminalQueue, m, 4);
}

// Takes a received line out of the message buffer into the caller's buffer.
static int16_t DeliverLine(Host& host, char* buffer, int16_t maxLength, int16_t received) {
  // Compared as signed before the cast, so a negative receive result gives no text instead of a
  // huge size.
  size_t textBytes = received > static_cast<int16_t>(kTerminalTextOffset)
                         ? static_cast<size_t>(received) - kTerminalTextOffset
                         : 0;
  const char* text = reinterpret_cast<const char*>(host.message + kTerminalTextOffset);
  size_t n = strnlen(text, textBytes);
  if (maxLength < 0) maxLength = 0;
  if (n > static_cast<size_t>(maxLength)) n = static_cast<size_t>(maxLength);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int16_t>(n);
}

Status ReadLineTimed(Host& host, char* buffer, int16_t maxLength, int seconds, int16_t* length) {
  int64_t deadline = host.dos->Now() + seconds;
  // With `seconds` at 0 the loop never runs: TimedOut comes back even if a line is already queued.
  while (host.dos->Now() < deadline) {
    if (QueuePending(host, host.session.inputQueue)) {
      // This is the same buffer output messages are built in, so DeliverLine has to copy the line
      // out before anything is printed.
      int16_t n = QueueReceive(host, host.session.inputQueue, host.message, kTerminalReceiveCapacity);
      uint16_t type = DecodeFixed16(host.message);
      if (type == kMsgHangUp) return Status::Ended();
      if (type == kMsgText) {
        int16_t delivered = DeliverLine(host, buffer, maxLength, n);
        if (length) *length = delivered;
        return Status::OK();
      }
    }
    // Reached with an empty queue and also after a message of another type, which is dropped
    // without extending the deadline.
    Yield(host);
  }
  return Status::TimedOut();
}

Status ReadLine(Host& host, char* buffer, int16_t maxLength, int16_t* length) {
  // There is no deadline here: the wait ends only with a text or a hang-up, and messages of other
  // types are dropped.
  for (;;) {
    int16_t n = QueueReceive(host, host.session.inputQueue, host.message, kTerminalReceiveCapacity);
    uint16_t type = DecodeFixed16(host.message);
    if (type == kMsgHangUp) return Status::Ended();
    if (type == kMsgText) {
      int16_t delivered = DeliverLine(host, buffer, maxLength, n);
      if (length) *length = delivered;
      return Status::OK();
    }
  }
}

}  // namespace qwk
