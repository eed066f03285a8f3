// The host's message-base record (a conversation: a message and its responses).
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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qwk {

constexpr uint32_t kEntrySize = 32 + 2 + 2 + 4;                          // 40
constexpr uint32_t kMaxEntries = 100;
constexpr uint32_t kConversationSize = 2 + 2 + 2 + 2 + 60 + 2 + kMaxEntries * kEntrySize;  // 4070
constexpr uint32_t kConvConference = 0, kConvNumber = 2, kConvDate = 4, kConvTime = 6, kConvSubject = 8,
                   kConvResponses = 68, kConvEntries = 70;
constexpr uint32_t kConvSubjectWidth = 60, kEntryAuthorWidth = 32;
constexpr uint32_t kEntryDate = 32, kEntryTime = 34, kEntryText = 36;
constexpr uint32_t kMaxResponses = 99;
constexpr uint32_t kMessageTextCapacity = 8192;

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

std::vector<uint8_t> EncodeConversation(const Conversation& c);
Conversation DecodeConversation(const uint8_t* record /*kConversationSize bytes*/);

// "m%03d%05d"
std::string ConversationKey(unsigned conference, unsigned number);

}  // namespace qwk
