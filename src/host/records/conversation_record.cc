// The message-base record codec (layout in conversation_record.h).
#include "host/records/conversation_record.h"

#include <cstdio>

#include "support/le.h"

namespace qwk {

std::vector<uint8_t> EncodeConversation(const Conversation& c) {
  std::vector<uint8_t> r(kConversationSize, 0);
  EncodeFixed16(&r[kConvConference], c.conference);
  EncodeFixed16(&r[kConvNumber], c.number);
  EncodeFixed16(&r[kConvDate], c.date);
  EncodeFixed16(&r[kConvTime], c.time);
  PutTextField(&r[kConvSubject], kConvSubjectWidth, c.subject.c_str());
  // Entries past the hundredth are left out, as the record has no room for them.
  size_t entries = c.entries.size() < kMaxEntries ? c.entries.size() : kMaxEntries;
  // The count leaves out the original message: three entries store 2. None and one both store 0,
  // so an empty conversation decodes with one blank entry.
  EncodeFixed16(&r[kConvResponses], static_cast<uint16_t>(entries > 0 ? entries - 1 : 0));
  for (size_t i = 0; i < entries; ++i) {
    const MessageEntry& m = c.entries[i];
    uint8_t* e = &r[kConvEntries + i * kEntrySize];
    PutTextField(e, kEntryAuthorWidth, m.author.c_str());
    // Set after the author is written, because the flag shares the name's first byte and
    // PutTextField would overwrite it.
    if (m.anonymous) e[0] |= 0x80;
    EncodeFixed16(e + kEntryDate, m.date);
    EncodeFixed16(e + kEntryTime, m.time);
    EncodeFixed32(e + kEntryText, m.textPosition);
  }
  return r;
}

Conversation DecodeConversation(const uint8_t* r) {
  Conversation c;
  c.conference = DecodeFixed16(r + kConvConference);
  c.number = DecodeFixed16(r + kConvNumber);
  c.date = DecodeFixed16(r + kConvDate);
  c.time = DecodeFixed16(r + kConvTime);
  c.subject = TextField(r + kConvSubject, kConvSubjectWidth);
  uint32_t responses = DecodeFixed16(r + kConvResponses);
  // Keeps a damaged count inside the record: entry 99 starts at 70 + 99 * 40 = 4030 and ends at
  // 4070, the record's last byte.
  if (responses > kMaxResponses) responses = kMaxResponses;
  for (uint32_t i = 0; i <= responses; ++i) {
    const uint8_t* e = r + kConvEntries + i * kEntrySize;
    MessageEntry m;
    m.anonymous = (e[0] & 0x80) != 0;
    m.author = TextField(e, kEntryAuthorWidth);
    // The flag bit came along with the name's first character and is cleared to give the plain
    // letter back.
    if (m.anonymous && !m.author.empty()) m.author[0] = static_cast<char>(m.author[0] & 0x7F);
    m.date = DecodeFixed16(e + kEntryDate);
    m.time = DecodeFixed16(e + kEntryTime);
    m.textPosition = DecodeFixed32(e + kEntryText);
    c.entries.push_back(m);
  }
  return c;
}

std::string ConversationKey(unsigned conference, unsigned number) {
  char key[24];
  // Conference 2, number 17 gives "m00200017". The zero padding makes keys sort as text in numeric
  // order.
  std::snprintf(key, sizeof(key), "m%03u%05u", conference, number);
  return key;
}

}  // namespace qwk
