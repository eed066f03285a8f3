// FidoNet stored messages (FTS-0001 *.MSG files): the 190-byte message
// header and the whole file. The date forms are in message_dates.h, the
// shared open in data_file.h, the marks in high_water_marks.h and the scan
// for an area's highest message in highest_message.h.
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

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

}  // namespace qwk
