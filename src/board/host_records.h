// The host's mail as the board tool reads and writes it: the email record,
// the message-base record (a conversation) with its texts, and the file
// record, each in the kernel's exact byte layout, moved only through the
// record-file service (platform/records.h) with request blocks, as the door
// moves them. One encode and one decode function a layout.
//
// Email record - record file 4, 8316 bytes, keyed by addressee:
//   OFFSET SIZE DESCRIPTION
//      0    32  addressee, NUL-terminated (the key)
//     32    32  sender, NUL-terminated
//     64    54  subject, NUL-terminated
//    118     2  date (day number)
//    120     2  time (hour * 128 + minute)
//    122     2  status: 0 read, 1 new, 2 new, delivery notice wanted
//    124  8192  text, NUL-terminated, lines ending in CR
//
// Message-base record - record file 3, 4070 bytes, key "m%03d%05d":
//      0     2  host conference number (0 .. 63)
//      2     2  message number of the conversation
//      4     2  date of its latest message
//      6     2  time of its latest message
//      8    60  subject, NUL-terminated
//     68     2  number of responses (at most 99)
//     70  4000  100 entries of 40 bytes; entry 0 the original message
// Entry: 0 32 author, NUL-terminated (bit 7 of byte 0 set: anonymous);
//        32 2 date; 34 2 time; 36 4 text position (OpReadText).
//
// File record - record file 1, 8316 bytes, in the order added:
//      0     1  library number, from 0
//      2    14  file name, NUL-terminated
//     16     4  size in bytes
//     52     2  date added (day number)
//     66  8250  description, NUL-terminated, lines ending in CR
// The other bytes are zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/records.h"

namespace qwk::board {

constexpr uint32_t kEmailSize = 32 + 32 + 54 + 2 + 2 + 2 + 8192;  // 8316
constexpr uint32_t kEmailTo = 0, kEmailFrom = 32, kEmailSubject = 64, kEmailDate = 118, kEmailTime = 120,
                   kEmailStatus = 122, kEmailText = 124;
constexpr uint32_t kEmailNameWidth = 32, kEmailSubjectWidth = 54, kEmailTextWidth = 8192;

constexpr uint32_t kEntrySize = 32 + 2 + 2 + 4;                          // 40
constexpr uint32_t kMaxEntries = 100;
constexpr uint32_t kConversationSize = 2 + 2 + 2 + 2 + 60 + 2 + kMaxEntries * kEntrySize;  // 4070
constexpr uint32_t kConvConference = 0, kConvNumber = 2, kConvDate = 4, kConvTime = 6, kConvSubject = 8,
                   kConvResponses = 68, kConvEntries = 70;
constexpr uint32_t kConvSubjectWidth = 60, kEntryAuthorWidth = 32;
constexpr uint32_t kEntryDate = 32, kEntryTime = 34, kEntryText = 36;
constexpr uint32_t kMaxResponses = 99;
constexpr uint32_t kMessageTextCapacity = 8192;

constexpr uint32_t kFileRecordSize = 8316;
constexpr uint32_t kFileLibrary = 0, kFileName = 2, kFileSize = 16, kFileDate = 52, kFileDescription = 66;
constexpr uint32_t kFileNameWidth = 14, kFileDescriptionWidth = kFileRecordSize - kFileDescription;

struct Email {
  std::string to, from, subject;
  uint16_t date = 0, time = 0, status = 1;
  std::string text;  // lines end in CR
};

struct MessageEntry {
  std::string author;
  bool anonymous = false;
  uint16_t date = 0, time = 0;
  uint32_t textPosition = 0;
  std::string text;  // filled by the reader, not stored in the record
};

struct Conversation {
  uint16_t conference = 0, number = 0, date = 0, time = 0;
  std::string subject;
  std::vector<MessageEntry> entries;  // [0] the original, then the responses
};

struct FileRecord {
  uint8_t library = 0;
  std::string name;
  uint32_t size = 0;
  uint16_t date = 0;
  std::string description;  // lines end in CR
};

std::vector<uint8_t> EncodeEmail(const Email& e);
Email DecodeEmail(const uint8_t* record);
std::vector<uint8_t> EncodeConversation(const Conversation& c);
Conversation DecodeConversation(const uint8_t* record);
std::vector<uint8_t> EncodeFileRecord(const FileRecord& f);
FileRecord DecodeFileRecord(const uint8_t* record);

// "m%03d%05d"
std::string ConversationKey(unsigned conference, unsigned number);
// Text as the host keeps it: "\r\n" and "\n" become "\r".
std::string HostText(const std::string& text);
// Host text for people: "\r" becomes "\n".
std::string PlainText(const std::string& text);
// Host text for people, every line after `indent`, without a final line end.
std::string IndentedText(const std::string& text, const std::string& indent);

// Requests to a board's record store, built as the door builds them.
class HostRecords {
 public:
  explicit HostRecords(const std::string& boardDir);

  // Each returns the request's result (1: success).
  int16_t Request(uint16_t op, int16_t file, void* record, uint16_t length, uint8_t* key);

  bool AddEmail(const Email& e);
  std::vector<Email> Emails();
  bool AddFile(const FileRecord& f);
  std::vector<FileRecord> Files();
  // Stores the text (OpWriteText); 0 when it could not be stored.
  uint32_t WriteText(const std::string& text);
  std::string ReadText(uint32_t position, bool* ok);
  std::vector<Conversation> Conversations(bool withTexts);
  // Reads one conversation (OpReadKey); the next Update rewrites it.
  bool ReadConversation(unsigned conference, unsigned number, Conversation* out);
  bool InsertConversation(const Conversation& c);
  bool UpdateConversation(const Conversation& c);

 private:
  PosixDos dos_;
  std::unique_ptr<RecordService> records_;
};

}  // namespace qwk::board
