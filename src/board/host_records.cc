#include "board/host_records.h"

#include <cstdio>
#include <cstring>

#include "platform/service_blocks.h"
#include "support/le.h"

namespace qwk::board {

namespace {

std::string Field(const uint8_t* field, size_t width) {
  return std::string(reinterpret_cast<const char*>(field), FieldLength(field, width));
}

// A key block as the door fills it: word at 4, key text from 6.
struct KeyBlock {
  uint8_t bytes[kKeyBlockSize] = {};
  KeyBlock(const std::string& text = "", uint16_t word = 0) {
    EncodeFixed16(bytes + 4, word);
    PutTextField(bytes + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, text.c_str());
  }
};

}  // namespace

std::vector<uint8_t> EncodeEmail(const Email& e) {
  std::vector<uint8_t> r(kEmailSize, 0);
  PutTextField(&r[kEmailTo], kEmailNameWidth, e.to.c_str());
  PutTextField(&r[kEmailFrom], kEmailNameWidth, e.from.c_str());
  PutTextField(&r[kEmailSubject], kEmailSubjectWidth, e.subject.c_str());
  EncodeFixed16(&r[kEmailDate], e.date);
  EncodeFixed16(&r[kEmailTime], e.time);
  EncodeFixed16(&r[kEmailStatus], e.status);
  PutTextField(&r[kEmailText], kEmailTextWidth, e.text.c_str());
  return r;
}

Email DecodeEmail(const uint8_t* r) {
  Email e;
  e.to = Field(r + kEmailTo, kEmailNameWidth);
  e.from = Field(r + kEmailFrom, kEmailNameWidth);
  e.subject = Field(r + kEmailSubject, kEmailSubjectWidth);
  e.date = DecodeFixed16(r + kEmailDate);
  e.time = DecodeFixed16(r + kEmailTime);
  e.status = DecodeFixed16(r + kEmailStatus);
  e.text = Field(r + kEmailText, kEmailTextWidth);
  return e;
}

std::vector<uint8_t> EncodeConversation(const Conversation& c) {
  std::vector<uint8_t> r(kConversationSize, 0);
  EncodeFixed16(&r[kConvConference], c.conference);
  EncodeFixed16(&r[kConvNumber], c.number);
  EncodeFixed16(&r[kConvDate], c.date);
  EncodeFixed16(&r[kConvTime], c.time);
  PutTextField(&r[kConvSubject], kConvSubjectWidth, c.subject.c_str());
  size_t entries = c.entries.size() < kMaxEntries ? c.entries.size() : kMaxEntries;
  EncodeFixed16(&r[kConvResponses], static_cast<uint16_t>(entries > 0 ? entries - 1 : 0));
  for (size_t i = 0; i < entries; ++i) {
    const MessageEntry& m = c.entries[i];
    uint8_t* e = &r[kConvEntries + i * kEntrySize];
    PutTextField(e, kEntryAuthorWidth, m.author.c_str());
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
  c.subject = Field(r + kConvSubject, kConvSubjectWidth);
  uint32_t responses = DecodeFixed16(r + kConvResponses);
  if (responses > kMaxResponses) responses = kMaxResponses;
  for (uint32_t i = 0; i <= responses; ++i) {
    const uint8_t* e = r + kConvEntries + i * kEntrySize;
    MessageEntry m;
    m.anonymous = (e[0] & 0x80) != 0;
    m.author = Field(e, kEntryAuthorWidth);
    if (m.anonymous && !m.author.empty()) m.author[0] = static_cast<char>(m.author[0] & 0x7F);
    m.date = DecodeFixed16(e + kEntryDate);
    m.time = DecodeFixed16(e + kEntryTime);
    m.textPosition = DecodeFixed32(e + kEntryText);
    c.entries.push_back(m);
  }
  return c;
}

std::vector<uint8_t> EncodeFileRecord(const FileRecord& f) {
  std::vector<uint8_t> r(kFileRecordSize, 0);
  r[kFileLibrary] = f.library;
  PutTextField(&r[kFileName], kFileNameWidth, f.name.c_str());
  EncodeFixed32(&r[kFileSize], f.size);
  EncodeFixed16(&r[kFileDate], f.date);
  PutTextField(&r[kFileDescription], kFileDescriptionWidth, f.description.c_str());
  return r;
}

FileRecord DecodeFileRecord(const uint8_t* r) {
  FileRecord f;
  f.library = r[kFileLibrary];
  f.name = Field(r + kFileName, kFileNameWidth);
  f.size = DecodeFixed32(r + kFileSize);
  f.date = DecodeFixed16(r + kFileDate);
  f.description = Field(r + kFileDescription, kFileDescriptionWidth);
  return f;
}

std::string ConversationKey(unsigned conference, unsigned number) {
  char key[24];
  std::snprintf(key, sizeof(key), "m%03u%05u", conference, number);
  return key;
}

std::string HostText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

std::string PlainText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

std::string IndentedText(const std::string& text, const std::string& indent) {
  std::string plain = PlainText(text);
  while (!plain.empty() && plain.back() == '\n') plain.pop_back();
  std::string out = indent;
  for (char c : plain) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

HostRecords::HostRecords(const std::string& boardDir)
    : dos_(boardDir + "/door"), records_(OpenRecordService(boardDir + "/board.db", &dos_)) {}

int16_t HostRecords::Request(uint16_t op, int16_t file, void* record, uint16_t length, uint8_t* key) {
  HostRequest r;
  r.op = op;
  r.file = file;
  r.record = record;
  r.length = &length;
  r.key = key;
  r.mode = (op == OpOpen || op == OpCreate) ? 1 : 0;
  records_->Carry(&r);
  return r.result;
}

bool HostRecords::AddEmail(const Email& e) {
  std::vector<uint8_t> r = EncodeEmail(e);
  KeyBlock key(e.to, kEmailSize);
  return Request(OpInsert, kEmail, r.data(), kEmailSize, key.bytes) == 1;
}

std::vector<Email> HostRecords::Emails() {
  std::vector<Email> all;
  std::vector<uint8_t> r(kEmailSize);
  KeyBlock key;
  for (int16_t ok = Request(OpReadFirst, kEmail, r.data(), kEmailSize, key.bytes); ok == 1;
       ok = Request(OpReadNext, kEmail, r.data(), kEmailSize, key.bytes)) {
    all.push_back(DecodeEmail(r.data()));
  }
  return all;
}

bool HostRecords::AddFile(const FileRecord& f) {
  std::vector<uint8_t> r = EncodeFileRecord(f);
  KeyBlock key(f.name);
  return Request(OpInsert, kFileList, r.data(), kFileRecordSize, key.bytes) == 1;
}

std::vector<FileRecord> HostRecords::Files() {
  std::vector<FileRecord> all;
  std::vector<uint8_t> r(kFileRecordSize);
  KeyBlock key;
  for (int16_t ok = Request(OpReadFirst, kFileList, r.data(), kFileRecordSize, key.bytes); ok == 1;
       ok = Request(OpReadNext, kFileList, r.data(), kFileRecordSize, key.bytes)) {
    all.push_back(DecodeFileRecord(r.data()));
  }
  return all;
}

uint32_t HostRecords::WriteText(const std::string& text) {
  KeyBlock key;
  std::string t = text;
  if (t.size() >= kMessageTextCapacity) t.resize(kMessageTextCapacity - 1);
  if (Request(OpWriteText, kMessageBase, t.data(), static_cast<uint16_t>(t.size() + 1), key.bytes) != 1) return 0;
  return DecodeFixed32(key.bytes);
}

std::string HostRecords::ReadText(uint32_t position, bool* ok) {
  std::vector<uint8_t> text(kMessageTextCapacity);
  KeyBlock key;
  EncodeFixed32(key.bytes, position);
  *ok = Request(OpReadText, kMessageBase, text.data(), kMessageTextCapacity, key.bytes) == 1;
  return *ok ? Field(text.data(), text.size()) : std::string();
}

std::vector<Conversation> HostRecords::Conversations(bool withTexts) {
  std::vector<Conversation> all;
  std::vector<uint8_t> r(kConversationSize);
  KeyBlock key;
  for (int16_t ok = Request(OpReadFirst, kMessageBase, r.data(), kConversationSize, key.bytes); ok == 1;
       ok = Request(OpReadNext, kMessageBase, r.data(), kConversationSize, key.bytes)) {
    all.push_back(DecodeConversation(r.data()));
  }
  if (withTexts) {
    for (Conversation& c : all) {
      for (MessageEntry& m : c.entries) {
        bool found = false;
        m.text = ReadText(m.textPosition, &found);
      }
    }
  }
  return all;
}

bool HostRecords::ReadConversation(unsigned conference, unsigned number, Conversation* out) {
  std::vector<uint8_t> r(kConversationSize);
  KeyBlock key(ConversationKey(conference, number));
  if (Request(OpReadKey, kMessageBase, r.data(), kConversationSize, key.bytes) != 1) return false;
  *out = DecodeConversation(r.data());
  return true;
}

bool HostRecords::InsertConversation(const Conversation& c) {
  std::vector<uint8_t> r = EncodeConversation(c);
  KeyBlock key(ConversationKey(c.conference, c.number));
  return Request(OpInsert, kMessageBase, r.data(), kConversationSize, key.bytes) == 1;
}

bool HostRecords::UpdateConversation(const Conversation& c) {
  std::vector<uint8_t> r = EncodeConversation(c);
  KeyBlock key(ConversationKey(c.conference, c.number));
  return Request(OpUpdate, kMessageBase, r.data(), kConversationSize, key.bytes) == 1;
}

}  // namespace qwk::board
