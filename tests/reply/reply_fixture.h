// Reply packets built by hand, and a door with a real record store, host
// conferences and one FidoNet network, the ground of the reply tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "areas/stored_message.h"
#include "areas/test_records.h"
#include "context/door.h"
#include "door_fixture.h"
#include "packet/qwk_header.h"
#include "platform/caller_record.h"
#include "reply/caller_replies.h"

namespace qwk::test {

// One reply as an offline reader writes it: its header block and its text
// blocks (text CRs become E3h, the last block padded with blanks). The
// block count written is `blocks` when given, else the true one.
inline std::string ReplyBlocks(char status, uint16_t conference, const std::string& to,
                               const std::string& subject, const std::string& text, int blocks = -1,
                               const std::string& reference = "0") {
  std::string body = text;
  for (char& c : body) {
    if (c == '\r') c = static_cast<char>(0xE3);
  }
  if (body.size() % 128 != 0) body.append(128 - body.size() % 128, ' ');
  int count = blocks >= 0 ? blocks : static_cast<int>(1 + body.size() / 128);
  QwkHeader h;
  h.status = status;
  auto fill = [](char* field, size_t width, const std::string& value) {
    std::string v = value.substr(0, width);
    v.resize(width, ' ');
    std::memcpy(field, v.data(), width);
    field[width] = '\0';
  };
  fill(h.number, kQwkNumberWidth, std::to_string(conference));
  fill(h.date, kQwkDateWidth, "04-02-94");
  fill(h.time, kQwkTimeWidth, "13:05");
  fill(h.to, kQwkToWidth, to);
  fill(h.from, kQwkFromWidth, "JOHN DOE");
  fill(h.subject, kQwkSubjectWidth, subject);
  fill(h.password, kQwkPasswordWidth, "");
  fill(h.reference, kQwkReferenceWidth, reference);
  fill(h.blocks, kQwkBlocksWidth, std::to_string(count));
  h.active = kQwkActive;
  h.conference = conference;
  uint8_t block[kQwkBlockSize];
  QwkPackHeader(h, block);
  return std::string(reinterpret_cast<char*>(block), kQwkBlockSize) + body;
}

// Block 1: the BBS ID, blank-padded.
inline std::string BbsIdBlock(const std::string& id) {
  std::string b = id;
  b.resize(128, ' ');
  return b;
}

// The text of a stored message file (after its header).
inline std::string StoredText(const std::string& file) {
  return file.size() > kStoredHeaderSize ? file.substr(kStoredHeaderSize) : std::string();
}

// A stored text without the kludge lines (01h ... CR) at its top.
inline std::string WithoutKludges(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && text[at] == '\x01') {
    size_t end = text.find('\r', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return text.substr(at);
}

// The kludge lines at the top of a stored text.
inline std::string KludgesOf(const std::string& text) {
  return text.substr(0, text.size() - WithoutKludges(text).size());
}

inline StoredMessage StoredHeader(const std::string& file) {
  StoredMessage m;
  if (file.size() >= kStoredHeaderSize) DecodeStoredHeader(reinterpret_cast<const uint8_t*>(file.data()), &m);
  return m;
}

// Fails the record requests of one operation on one file from the n-th on
// (counting from 1), as a host whose store has filled up; `count` of them
// when given, as a store busy for a moment.
class FailingRecords : public RecordService {
 public:
  FailingRecords(RecordService* inner, uint16_t op, int16_t file, int from, int count = 1 << 30)
      : inner_(inner), op_(op), file_(file), from_(from), until_(from + count) {}
  void Carry(HostRequest* r) override {
    if (r->op == op_ && r->file == file_ && ++seen_ >= from_ && seen_ < until_ && !healed) {
      r->result = 0;
      return;
    }
    inner_->Carry(r);
  }
  bool healed = false;

 private:
  RecordService* inner_;
  uint16_t op_;
  int16_t file_;
  int from_, until_;
  int seen_ = 0;
};

class ReplyFixture : public DoorFixture {
 protected:
  ReplyFixture() : records(dir / "board.db", &dos) {}

  void SetUp() override {
    unsetenv("MIRLECHO");
    kernel.records = &records;
    std::filesystem::create_directories(dir / "mail");
    Attach();
    uint8_t* u = kernel.UserRecord(0);
    CallerRecord(u).SetSecondName("Johnny");
    CallerRecord(u).SetDate(34426);
    // Host conferences 0, 1 and 3 readable (2 is a gap the caller may not
    // read), so the networks start at QWK number 5.
    kernel.SetConference(0, "General");
    kernel.SetConference(1, "Tech Talk");
    kernel.SetConference(2, "Sysops");
    kernel.SetConference(3, "Trading");
    CallerRecord(u).SetAccessMask(0x0B);
    door->localConferenceCount = 5;
    std::strcpy(door->control.bbsId, "MYBBS");
    std::strcpy(door->control.sysopName, "Sam Sysop");
  }

  // The network Fido (QWK numbers 5, 6, 7): CHAT, TECH and NETMAIL.
  void FidoNetwork(const std::string& origin = "Mirlow Test Board") {
    for (const char* d : {"fido/chat", "fido/tech", "fido/netmail"}) std::filesystem::create_directories(dir / d);
    WriteFile(dir / "fido/config.dog", "NODE 2:250/12\n");
    WriteFile(dir / "fido/areas.bbs", origin + "\nfido\\chat CHAT\nfido\\tech TECH\nfido\\netmail NETMAIL\n");
    NetworkTable& t = door->networks;
    t.networkCount = 1;
    CopyBounded(t.entries[0].name, "Fido", 79);
    CopyBounded(t.entries[0].directory, "fido\\", 58);
    t.entries[0].areaCount = 3;
  }

  // The reply file mail/MYBBS.MSG: block 1 and the replies.
  void PutReplyFile(const std::string& replies, const std::string& id = "MYBBS") {
    WriteFile(dir / "mail/MYBBS.MSG", BbsIdBlock(id) + replies);
  }

  // The caller's own folder of reply files not yet delivered, and the
  // reply files queued in it.
  std::filesystem::path KeptFolder(const char* caller = "John Doe") {
    CallerReplies replies(dos);
    if (replies.Open(caller) != CallerReplies::OpenResult::Ok) return {};
    return dos.HostPath(DosName(replies.folder())).str();
  }
  std::vector<std::string> KeptFiles(const char* caller = "John Doe") {
    std::vector<std::string> names;
    std::filesystem::path folder = KeptFolder(caller);
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      if (name.size() == 12 && name.substr(8) == ".msg") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The message files of an area directory, by number.
  std::map<int, std::string> AreaMessages(const std::string& area) {
    std::map<int, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir / area)) {
      std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg" && std::isdigit(name[0])) {
        out[std::stoi(name)] = ReadFile(e.path().string());
      }
    }
    return out;
  }

  struct Mail {
    std::string to, from, subject, text;
    uint16_t date = 0, time = 0, status = 0;
  };
  std::vector<Mail> Emails() {
    std::vector<Mail> out;
    for (const auto& r : records.Email()) {
      Mail m;
      char buf[8193];
      GetTextField(&r.bytes[0], 32, buf, 33), m.to = buf;
      GetTextField(&r.bytes[32], 32, buf, 33), m.from = buf;
      GetTextField(&r.bytes[64], 54, buf, 55), m.subject = buf;
      m.date = DecodeFixed16(&r.bytes[118]);
      m.time = DecodeFixed16(&r.bytes[120]);
      m.status = DecodeFixed16(&r.bytes[122]);
      GetTextField(&r.bytes[124], 8192, buf, sizeof(buf)), m.text = buf;
      out.push_back(m);
    }
    return out;
  }

  struct Entry {
    std::string author, text;
    uint16_t date = 0, time = 0;
  };
  struct Conversation {
    std::string key, subject;
    uint16_t conference = 0, number = 0, responses = 0, date = 0, time = 0;
    std::vector<Entry> entries;  // the original and its responses
  };

  // A request straight to the record store, past the door.
  int16_t Store(uint16_t op, int16_t file, void* record, uint16_t length, void* key) {
    uint16_t word = length;
    HostRequest r{op, file, record, &word, key, 0, 0};
    store->Carry(&r);
    return r.result;
  }

  std::vector<Conversation> Conversations() {
    std::vector<Conversation> out;
    std::vector<uint8_t> b(4070);
    uint8_t key[kKeyBlockSize] = {};
    for (int16_t r = Store(OpReadFirst, kMessageBase, b.data(), 4070, key); r == 1;
         r = Store(OpReadNext, kMessageBase, b.data(), 4070, key)) {
      Conversation c;
      char text[8193];
      GetTextField(key + kKeyTextOffset, 80, text, sizeof(text)), c.key = text;
      c.conference = DecodeFixed16(&b[0]);
      c.number = DecodeFixed16(&b[2]);
      c.date = DecodeFixed16(&b[4]);
      c.time = DecodeFixed16(&b[6]);
      GetTextField(&b[8], 60, text, 61), c.subject = text;
      c.responses = DecodeFixed16(&b[68]);
      for (int i = 0; i <= c.responses && i < 100; ++i) {
        const uint8_t* e = &b[70 + 40 * i];
        Entry entry;
        GetTextField(e, 32, text, 33), entry.author = text;
        entry.date = DecodeFixed16(e + 32);
        entry.time = DecodeFixed16(e + 34);
        uint8_t textKey[kKeyBlockSize] = {};
        std::memcpy(textKey, e + 36, 4);
        std::vector<char> t(8193, 0);
        if (Store(OpReadText, kMessageBase, t.data(), 8192, textKey) == 1) entry.text = t.data();
        c.entries.push_back(entry);
      }
      out.push_back(c);
    }
    return out;
  }

  // A conversation with `responses` responses by "Old Author k".
  void AddConversation(uint16_t conference, uint16_t number, const std::string& subject, int responses = 0) {
    std::vector<uint8_t> b(4070, 0);
    EncodeFixed16(&b[0], conference);
    EncodeFixed16(&b[2], number);
    PutTextField(&b[8], 60, subject.c_str());
    EncodeFixed16(&b[68], static_cast<uint16_t>(responses));
    for (int i = 0; i <= responses; ++i) {
      std::string author = "Old Author " + std::to_string(i);
      PutTextField(&b[70 + 40 * i], 32, author.c_str());
      std::string text = "text " + std::to_string(i);
      uint8_t textKey[kKeyBlockSize] = {};
      Store(OpWriteText, kMessageBase, text.data(), static_cast<uint16_t>(text.size() + 1), textKey);
      std::memcpy(&b[70 + 40 * i + 36], textKey, 4);
    }
    uint8_t key[kKeyBlockSize] = {};
    Store(OpInsert, kMessageBase, b.data(), 4070, key);
  }

  TestRecords records;
  std::unique_ptr<RecordService> store = OpenRecordService(dir / "board.db", &dos);
};

}  // namespace qwk::test
