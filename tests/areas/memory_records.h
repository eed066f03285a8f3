// An in-memory record-file service for unit tests: keyed records in key order
// (letter case ignored, several records a key in arrival order), named file
// pairs opened and created by their data file name, the kernel's email file
// as handle 4, and one read position per file for read-next and update.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/records.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::test {

class MemoryRecords : public RecordService {
 public:
  struct Record {
    std::string key;
    std::vector<uint8_t> bytes;
  };
  struct File {
    std::vector<Record> records;
    int cursor = -1;
  };

  MemoryRecords() { handles_[kEmail] = "<email>"; }

  // The records of the pair whose data file is `dataName`, or of the email file.
  File& Pair(const std::string& dataName) { return files_[dataName]; }
  File& Email() { return files_["<email>"]; }
  bool HasPair(const std::string& dataName) const { return files_.count(dataName) != 0; }
  std::vector<uint16_t> ops;  // every operation carried out, in order

  void Add(File& file, const std::string& key, std::vector<uint8_t> bytes) {
    size_t at = 0;
    while (at < file.records.size() && CompareNoCase(file.records[at].key.c_str(), key.c_str()) <= 0) ++at;
    file.records.insert(file.records.begin() + static_cast<long>(at), Record{key, std::move(bytes)});
    if (file.cursor >= static_cast<int>(at)) ++file.cursor;
  }

  void Carry(HostRequest* r) override {
    ops.push_back(r->op);
    r->result = -1;
    if (r->op == OpOpen || r->op == OpCreate) {
      std::string data = static_cast<const char*>(r->key);
      if (r->op == OpOpen && !files_.count(data)) return;
      files_[data];
      int16_t handle = next_++;
      handles_[handle] = data;
      r->result = handle;
      return;
    }
    auto h = handles_.find(r->file);
    if (h == handles_.end()) return;
    File& file = files_[h->second];
    auto* key = static_cast<uint8_t*>(r->key);
    char text[81];
    GetTextField(key + kKeyTextOffset, 80, text, sizeof(text));
    size_t length = *r->length;
    auto copyOut = [&](int i) {
      const Record& rec = file.records[static_cast<size_t>(i)];
      std::memset(r->record, 0, length);
      std::memcpy(r->record, rec.bytes.data(), std::min(length, rec.bytes.size()));
      file.cursor = i;
      r->result = 1;
    };
    switch (r->op) {
      case OpClose:
        file.cursor = -1;
        if (r->file != kEmail) handles_.erase(h);
        r->result = 1;
        break;
      case OpReadKey:
        r->result = 0;
        for (size_t i = 0; i < file.records.size(); ++i) {
          if (EqualNoCase(file.records[i].key.c_str(), text)) {
            copyOut(static_cast<int>(i));
            break;
          }
        }
        break;
      case OpReadNext:
        r->result = 0;
        if (file.cursor + 1 < static_cast<int>(file.records.size())) {
          copyOut(file.cursor + 1);
          PutTextField(key + kKeyTextOffset, 80, file.records[static_cast<size_t>(file.cursor)].key.c_str());
        }
        break;
      case OpUpdate: {
        r->result = 0;
        int at = file.cursor;
        if (at < 0) {
          for (size_t i = 0; i < file.records.size(); ++i) {
            if (EqualNoCase(file.records[i].key.c_str(), text)) {
              at = static_cast<int>(i);
              break;
            }
          }
        }
        if (at < 0) break;
        auto* bytes = static_cast<const uint8_t*>(r->record);
        file.records[static_cast<size_t>(at)].bytes.assign(bytes, bytes + length);
        r->result = 1;
        break;
      }
      case OpInsert: {
        auto* bytes = static_cast<const uint8_t*>(r->record);
        Add(file, text, std::vector<uint8_t>(bytes, bytes + length));
        r->result = 1;
        break;
      }
      default:
        break;
    }
  }

 private:
  std::map<std::string, File> files_;
  std::map<int16_t, std::string> handles_;
  int16_t next_ = 10;
};

}  // namespace qwk::test
