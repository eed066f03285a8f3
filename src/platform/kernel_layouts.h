// The kernel's message and record layouts, as the door reads and writes them.
// Each layout is documented once here, with its offsets; fields are accessed
// with the little-endian helpers of support/le.h.
//
// StartupMessage (22 bytes, from queue 1):
//   OFFSET SIZE DESCRIPTION
//      0     2  message type, 7
//      2     2  the door's line number (0 .. line count - 1)
//      4     2  the door's input queue
//      6     2  the terminal task's queue (where the door sends)
//      8     4  far address of the caller records, one 620-byte UserRecord a line
//     12     4  far address of the NodeTable, one 100-byte entry a line
//     16     2  number of lines
//     18     4  far address of the kernel's system record (ConferenceTable)
//
// TerminalMessage (one 1024-byte buffer for every terminal message):
//      0     2  message type
//      2     2  sent: the door's line number; received line: a word (non-zero
//               from the terminal task for a typed line)
//      4  1020  text, NUL-terminated (text messages only)
//
// UserRecord (620 bytes, the caller on a line): see caller_record.h.
//
// NodeTable: 100 bytes a line; offset 26 the line's activity text.
// System record: the ConferenceTable at offset 1954, 64 entries of 30 bytes,
// each starting with the conference's NUL-terminated name (empty: none);
// before it, at offset 1950, a word: the seconds the door's menu waits for
// a choice before it ends the call (0: the door's own 120), the board's
// setting ('mirlow board set --menu-timeout').
#pragma once

#include <cstdint>

#include "platform/caller_record.h"
#include "support/le.h"

namespace qwk {

// Message types on the terminal and start-up queues.
constexpr uint16_t kMsgText = 1;
constexpr uint16_t kMsgStartup = 7;
constexpr uint16_t kMsgTransferDone = 7;
constexpr uint16_t kMsgHangUp = 8;
constexpr uint16_t kMsgPointersSet = 22;
constexpr uint16_t kMsgMenuPrompt = 23;

constexpr uint16_t kStartupQueue = 1;
constexpr uint16_t kServiceQueue = 0;

constexpr uint32_t kStartupMessageSize = 22;
constexpr uint32_t kStartupTypeOffset = 0;
constexpr uint32_t kStartupLineOffset = 2;
constexpr uint32_t kStartupInputQueueOffset = 4;
constexpr uint32_t kStartupTerminalQueueOffset = 6;
constexpr uint32_t kStartupUserRecordsOffset = 8;
constexpr uint32_t kStartupNodeTableOffset = 12;
constexpr uint32_t kStartupLineCountOffset = 16;
constexpr uint32_t kStartupSystemRecordOffset = 18;

constexpr uint32_t kTerminalMessageSize = 1024;
constexpr uint32_t kTerminalTextOffset = 4;
constexpr uint32_t kTerminalTextCapacity = kTerminalMessageSize - kTerminalTextOffset;  // 1020
constexpr uint32_t kTerminalMaxText = kTerminalTextCapacity - 1;                        // 1019
constexpr uint16_t kTerminalReceiveCapacity = 1004;

constexpr uint32_t kNodeEntrySize = 100;
constexpr uint32_t kNodeActivity = 26;
constexpr uint32_t kNodeActivityWidth = kNodeEntrySize - kNodeActivity;

constexpr uint32_t kMenuTimeoutOffset = 1950;
constexpr uint32_t kConferenceTableOffset = 1954;
constexpr uint32_t kConferenceEntrySize = 30;
constexpr uint32_t kConferenceCount = 64;
constexpr uint32_t kSystemRecordSize = kConferenceTableOffset + kConferenceCount * kConferenceEntrySize;

}  // namespace qwk
