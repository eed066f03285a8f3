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
// UserRecord (620 bytes, the caller on a line):
//      0    32  name, NUL-terminated
//     32    32  second name
//    176     2  date (day number)           178  2  time (hour*128 + minute)
//    206     2  message-base pointer date   208  2  message-base pointer time
//    470     8  conference exclusion mask (bit n: never collect conference n)
//    478     8  conference access mask (bit n: may read conference n)
//    494     4  file-library mask
//    502     1  flags; 20h: may receive private echo mail addressed to others
//    508     3  non-empty: the caller has a bulletin pointer file
//    511    41  file-name stem
//    552     4  bulletin time, seconds since 1970
//    560     2  file pointer (day number)
//
// NodeTable: 100 bytes a line; offset 26 the line's activity text.
// System record: the ConferenceTable at offset 1954, 64 entries of 30 bytes,
// each starting with the conference's NUL-terminated name (empty: none).
#pragma once

#include <cstdint>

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

constexpr uint32_t kUserRecordSize = 620;
constexpr uint32_t kUserName = 0;
constexpr uint32_t kUserNameWidth = 32;
constexpr uint32_t kUserSecondName = 32;
constexpr uint32_t kUserSecondNameWidth = 32;
constexpr uint32_t kUserDate = 176;
constexpr uint32_t kUserTime = 178;
constexpr uint32_t kUserMessageBaseDate = 206;
constexpr uint32_t kUserMessageBaseTime = 208;
constexpr uint32_t kUserExcludeMask = 470;
constexpr uint32_t kUserAccessMask = 478;
constexpr uint32_t kUserLibraryMask = 494;
constexpr uint32_t kUserFlags = 502;
constexpr uint8_t kUserFlagOthersPrivateEcho = 0x20;
constexpr uint32_t kUserBulletinFile = 508;
constexpr uint32_t kUserBulletinFileWidth = 3;
constexpr uint32_t kUserStem = 511;
constexpr uint32_t kUserStemWidth = 41;
constexpr uint32_t kUserBulletinTime = 552;
constexpr uint32_t kUserFilePointer = 560;

constexpr uint32_t kNodeEntrySize = 100;
constexpr uint32_t kNodeActivity = 26;
constexpr uint32_t kNodeActivityWidth = kNodeEntrySize - kNodeActivity;

constexpr uint32_t kConferenceTableOffset = 1954;
constexpr uint32_t kConferenceEntrySize = 30;
constexpr uint32_t kConferenceCount = 64;
constexpr uint32_t kSystemRecordSize = kConferenceTableOffset + kConferenceCount * kConferenceEntrySize;

// Views over a UserRecord's bytes.
inline const char* UserText(const uint8_t* user, uint32_t offset) {
  return reinterpret_cast<const char*>(user + offset);
}
inline bool UserMayRead(const uint8_t* user, unsigned conference) {
  return conference < 64 && ((DecodeFixed64(user + kUserAccessMask) >> conference) & 1) != 0;
}
inline bool UserExcludes(const uint8_t* user, unsigned conference) {
  return conference < 64 && ((DecodeFixed64(user + kUserExcludeMask) >> conference) & 1) != 0;
}

}  // namespace qwk
