// FidoNet stored messages (FTS-0001 *.MSG files) and the upkeep of the area
// directories that hold them: the message header with its two date forms,
// the shared-file open that waits while another task holds a file locked,
// the two high-water marks of an area (1.MSG, the echo-mail processor's, and
// mirlow.MSG, the door's own) and the scan for an area's highest message,
// which also removes empty ("null") messages.
//
// Area directories are shared with the echo-mail processor and with the door
// on other lines: every access goes through the DOS layer with a sharing
// mode, reads deny-write and writes deny-read-and-write, each only for the
// length of one read or write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/dos.h"

namespace qwk {

struct Door;
struct AreaEntry;

constexpr uint32_t kStoredHeaderSize = 190;
constexpr uint32_t kStoredNameWidth = 36;
constexpr uint32_t kStoredSubjectWidth = 72;
constexpr uint32_t kStoredDateWidth = 20;
constexpr uint32_t kStoredFillWidth = 8;

// Attribute bits the door sets or tests.
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrLocal = 0x0100;

// Offsets of the header fields (see EncodeStoredHeader).
constexpr uint32_t kStoredFrom = 0;
constexpr uint32_t kStoredTo = 36;
constexpr uint32_t kStoredSubject = 72;
constexpr uint32_t kStoredDate = 144;
constexpr uint32_t kStoredTimesRead = 164;
constexpr uint32_t kStoredDestNode = 166;
constexpr uint32_t kStoredOrigNode = 168;
constexpr uint32_t kStoredCost = 170;
constexpr uint32_t kStoredOrigNet = 172;
constexpr uint32_t kStoredDestNet = 174;
constexpr uint32_t kStoredFill = 176;
constexpr uint32_t kStoredReplyTo = 184;
constexpr uint32_t kStoredAttribute = 186;
constexpr uint32_t kStoredNextReply = 188;

struct StoredMessage {
  char from[kStoredNameWidth] = {};
  char to[kStoredNameWidth] = {};
  char subject[kStoredSubjectWidth] = {};
  char date[kStoredDateWidth] = {};  // message or mark form, 19 characters
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint8_t fill[kStoredFillWidth] = {};
  uint16_t replyTo = 0;  // the high-water mark in 1.MSG and mirlow.MSG
  uint16_t attribute = 0;
  uint16_t nextReply = 0;
  std::string text;  // after the header; lines end in CR
};

// The 190-byte header, and the header read back (text fields NUL-terminated
// within their width even when the stored bytes carry no NUL).
void EncodeStoredHeader(const StoredMessage& message, uint8_t* out /*190 bytes*/);
void DecodeStoredHeader(const uint8_t* in /*190 bytes*/, StoredMessage* message);
// The whole file: header and text.
std::string EncodeStoredMessage(const StoredMessage& message);

// The two date forms, 19 characters and a NUL into `out` (20 bytes):
//   message form "02 Apr 94  13:05:09" (posted messages)
//   mark form    "Sat  2 Apr 94 13:05" (the mark files)
void FormatMessageDate(const struct tm& t, char* out);
void FormatMarkDate(const struct tm& t, char* out);

// Opens a shared data file in binary mode ("rb" or "wb") with a DOS sharing
// mode. While the file is locked by another task (access denied) it shows
// "Waiting for data file to unlock.", pauses and tries again, six attempts in
// all; any other failure gives up at once. Returns nullptr on failure.
//
// Each wait is Pause(2). One Pause unit is 250 ms on the board's kernel
// (LocalKernel), so the six waits last 3 seconds in all before the door
// gives up on a file another task keeps locked.
FILE* OpenDataFile(Door& door, const char* path, const char* access, DosShare share);

constexpr int kProcessorMark = 0;  // 1.MSG
constexpr int kDoorMark = 1;       // mirlow.MSG

// Reads the mark of `which` file of the area: 0 with *mark set, or 1 with
// *mark 0 when the file is missing or shorter than a header.
int16_t ReadHighWaterMark(Door& door, const AreaEntry& area, int which, uint16_t* mark);
// Reads the mark of `which` file only to look at it: nothing is reported or
// made. False (and *mark 0) when the file is missing or short.
bool PeekHighWaterMark(Door& door, const AreaEntry& area, int which, uint16_t* mark);
// Stores `mark` into the selected file. An existing file keeps its header
// (but for the mark, the date and bytes 180..183) and is cut to the header;
// a missing one is created as a 270-byte ConfMail mark message.
void WriteHighWaterMark(Door& door, uint16_t mark, const AreaEntry& area, int which);
// The highest message number among the directory's *.MSG files, deleting
// null messages on the way; 0 when there is none. A null message (a 1.MSG
// shorter than a header, any other one without a text) is removed only when
// unlocked and unchanged for kNullMessageIdleSeconds; a newer or locked one
// is left for its writer and only passed over.
uint16_t FindHighestMessage(Door& door, const char* directory);

constexpr int64_t kNullMessageIdleSeconds = 60;

}  // namespace qwk
