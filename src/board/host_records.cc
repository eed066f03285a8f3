/*
 * Moves email, file records and conversations between their typed forms and the fixed-size images
 * in BOARD/board.db. Each operation encodes or decodes an image, fills a key block and goes
 * through Request, where a result of 1 is success. Listing, removing and changing run WalkRecords
 * from the first record with a callback that returns true to go on and false to stop. Deletes and
 * updates made inside a callback reuse the key block of the walk, so they act at its current
 * position.
 */
#include "board/host_records.h"

#include "support/text.h"

#include <cstdio>
#include <cstring>

#include "host/records/record_walk.h"
#include "platform/service_blocks.h"
#include "support/le.h"

namespace qwk::board {

namespace {

// A key block as the door fills it: word at 4, key text from 6.
struct KeyBlock {
  // Zeroed first, so the bytes that neither the word nor the key text covers are the same in each
  // request.
  uint8_t bytes[kKeyBlockSize] = {};
  KeyBlock(const std::string& text = "", uint16_t word = 0) {
    EncodeFixed16(bytes + 4, word);
    PutTextField(bytes + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, text.c_str());
  }
};

}  // namespace

std::string HostText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is skipped and its LF then writes the single CR, so "a\r\nb" becomes
    // "a\rb". A CR on its own, also at the very end, is kept.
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

// Final line ends are dropped before indenting, or the result would end in a line holding nothing
// but the indent. Empty text gives the indent alone.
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

// Members are built in the order they are declared: dos_ needs doorDir_, and records_ keeps
// company with the address of dos_. Reordering them in the class would hand over an object not yet
// built.
HostRecords::HostRecords(const LinuxPath& boardDir)
    : doorDir_(boardDir.str() + "/door"),
      dos_(doorDir_),
      records_(OpenRecordService(boardDir.str() + "/board.db", &dos_)) {}

RecordRequest HostRecords::Requester() {
  return [this](uint16_t op, int16_t file, uint8_t* record, uint16_t length, uint8_t* key) {
    return Request(op, file, record, length, key);
  };
}

// The service gets a pointer to this function's own copy of length, so a length written back there
// does not reach the caller.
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
  // Email is the one kind here whose key block also carries a word, the record size; the others
  // leave it 0.
  KeyBlock key(e.to, kEmailSize);
  return Request(OpInsert, kEmail, r.data(), kEmailSize, key.bytes) == 1;
}

std::vector<Email> HostRecords::Emails() {
  std::vector<Email> all;
  std::vector<uint8_t> r(kEmailSize);
  KeyBlock key;
  WalkRecords(Requester(), OpReadFirst, kEmail, r.data(), kEmailSize, key.bytes, [&] {
    all.push_back(DecodeEmail(r.data()));
    return true;
  });
  return all;
}

bool HostRecords::AddFile(const FileRecord& f) {
  std::vector<uint8_t> r = EncodeFileRecord(f);
  // The key is the name alone. The library is only inside the record, so finding a file by library
  // and name takes a walk.
  KeyBlock key(f.name);
  return Request(OpInsert, kFileList, r.data(), kFileRecordSize, key.bytes) == 1;
}

std::vector<FileRecord> HostRecords::Files() {
  std::vector<FileRecord> all;
  std::vector<uint8_t> r(kFileRecordSize);
  KeyBlock key;
  WalkRecords(Requester(), OpReadFirst, kFileList, r.data(), kFileRecordSize, key.bytes, [&] {
    all.push_back(DecodeFileRecord(r.data()));
    return true;
  });
  return all;
}

uint32_t HostRecords::WriteText(const std::string& text) {
  KeyBlock key;
  std::string t = text;
  // Leaves room for the closing NUL, which is sent as part of the text: a text of exactly
  // kMessageTextCapacity characters loses its last one. Longer texts are cut without an error.
  if (t.size() >= kMessageTextCapacity) t.resize(kMessageTextCapacity - 1);
  if (Request(OpWriteText, kMessageBase, t.data(), static_cast<uint16_t>(t.size() + 1), key.bytes) != 1) return 0;
  // The service answers with the text's position in the first four key bytes, the same place where
  // ReadText puts it to fetch the text again.
  return DecodeFixed32(key.bytes);
}

std::string HostRecords::ReadText(uint32_t position, bool* ok) {
  std::vector<uint8_t> text(kMessageTextCapacity);
  KeyBlock key;
  EncodeFixed32(key.bytes, position);
  *ok = Request(OpReadText, kMessageBase, text.data(), kMessageTextCapacity, key.bytes) == 1;
  return *ok ? TextField(text.data(), text.size()) : std::string();
}

std::vector<Conversation> HostRecords::Conversations(bool withTexts) {
  std::vector<Conversation> all;
  std::vector<uint8_t> r(kConversationSize);
  KeyBlock key;
  WalkRecords(Requester(), OpReadFirst, kMessageBase, r.data(), kConversationSize, key.bytes, [&] {
    all.push_back(DecodeConversation(r.data()));
    return true;
  });
  // Texts are fetched only after the walk has ended, so these requests cannot disturb its
  // position. A text that cannot be read is left empty and its entry stays in the list.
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
  // On failure *out keeps what it held before.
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

// The shared loop behind the three typed removals, which wrap their predicate in the matching
// decoder. A failed delete replaces the count with -1 and ends the walk.
int HostRecords::RemoveWhere(int16_t file, uint16_t size, const std::function<bool(const uint8_t*)>& which) {
  std::vector<uint8_t> r(size);
  KeyBlock key;
  int removed = 0;
  WalkRecords(Requester(), OpReadFirst, file, r.data(), size, key.bytes, [&] {
    if (!which(r.data())) return true;
    // The cursor stays where the record was: the walk goes on after it.
    if (Request(OpDelete, file, r.data(), size, key.bytes) != 1) {
      removed = -1;
      return false;
    }
    ++removed;
    return true;
  });
  return removed;
}

int HostRecords::RemoveEmails(const std::function<bool(const Email&)>& which) {
  return RemoveWhere(kEmail, kEmailSize, [&](const uint8_t* r) { return which(DecodeEmail(r)); });
}

int HostRecords::RemoveFiles(const std::function<bool(const FileRecord&)>& which) {
  return RemoveWhere(kFileList, kFileRecordSize, [&](const uint8_t* r) { return which(DecodeFileRecord(r)); });
}

int HostRecords::RemoveConversations(const std::function<bool(const Conversation&)>& which) {
  return RemoveWhere(kMessageBase, kConversationSize, [&](const uint8_t* r) { return which(DecodeConversation(r)); });
}

int HostRecords::ReaddressEmail(const std::string& from, const std::string& to) {
  std::vector<uint8_t> r(kEmailSize);
  KeyBlock key;
  int changed = 0;
  WalkRecords(Requester(), OpReadFirst, kEmail, r.data(), kEmailSize, key.bytes, [&] {
    if (!EqualNoCase(DecodeEmail(r.data()).to.c_str(), from.c_str())) return true;
    // Patches the name in the image as read instead of decoding and encoding the whole email, so
    // the other bytes go back exactly as they came.
    PutTextField(r.data() + kEmailTo, kEmailNameWidth, to.c_str());
    // The record takes its new key from its new addressee; the walk goes on
    // from where it was.
    if (Request(OpUpdate, kEmail, r.data(), kEmailSize, key.bytes) != 1) {
      changed = -1;
      return false;
    }
    ++changed;
    return true;
  });
  return changed;
}

int HostRecords::ChangeFiles(const std::function<bool(FileRecord&)>& change) {
  std::vector<uint8_t> r(kFileRecordSize);
  KeyBlock key;
  int changed = 0;
  WalkRecords(Requester(), OpReadFirst, kFileList, r.data(), kFileRecordSize, key.bytes, [&] {
    // The callback edits a decoded copy, so edits made before it returns false are simply
    // discarded. The new image is built in its own buffer and r stays as the walk read it.
    FileRecord f = DecodeFileRecord(r.data());
    if (!change(f)) return true;
    std::vector<uint8_t> image = EncodeFileRecord(f);
    if (Request(OpUpdate, kFileList, image.data(), kFileRecordSize, key.bytes) != 1) {
      changed = -1;
      return false;
    }
    ++changed;
    return true;
  });
  return changed;
}

}  // namespace qwk::board
