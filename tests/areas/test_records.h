// The board's real record store (platform/sqlite_records) in a test's
// directory, logging the operations the door asks for, with helpers that
// plant and read back records without going through the door.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/records.h"
#include "support/le.h"
#include "host/records/email_record.h"

namespace qwk::test {

class TestRecords : public RecordService {
 public:
  struct Record {
    std::string key;
    std::vector<uint8_t> bytes;
  };

  TestRecords(const std::string& database, Dos* dos) : dos_(dos), store_(OpenRecordService(database, dos)) {}

  void Carry(HostRequest* request) override {
    ops.push_back(request->op);
    store_->Carry(request);
  }
  std::vector<uint16_t> ops;  // the door's requests, in order

  // The records of the file pair whose data file is the DOS name `data`, in
  // arrival order; none when the pair does not exist.
  std::vector<Record> Pair(const std::string& data) {
    std::vector<Record> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dos_->HostPath(DosName(data)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT key, image FROM records ORDER BY seq", -1, &q, nullptr) == SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW) {
          const auto* image = static_cast<const uint8_t*>(sqlite3_column_blob(q, 1));
          out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                         std::vector<uint8_t>(image, image + sqlite3_column_bytes(q, 1))});
        }
      }
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
  }
  bool HasPair(const std::string& data) {
    DosDirEntry entry;
    return dos_->Stat(DosName(data), &entry).ok();
  }
  void AddToPair(std::string data, const std::string& key, std::vector<uint8_t> bytes) {
    std::string index = data.substr(0, data.size() - 3) + "idx";
    int16_t handle = Do(OpCreate, -1, index.data(), static_cast<uint16_t>(bytes.size()), data.data(), 1);
    uint8_t block[kKeyBlockSize] = {};
    EncodeFixed16(block + 4, 32);
    PutTextField(block + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, key.c_str());
    Do(OpInsert, handle, bytes.data(), static_cast<uint16_t>(bytes.size()), block, 0);
    Do(OpClose, handle, bytes.data(), static_cast<uint16_t>(bytes.size()), block, 0);
  }

  // The email file in the order the door reads it (the key is the addressee).
  std::vector<Record> Email() {
    std::vector<Record> out;
    std::vector<uint8_t> buffer(kEmailBytes);
    uint8_t block[kKeyBlockSize] = {};
    for (int16_t r = Do(OpReadFirst, kEmail, buffer.data(), kEmailBytes, block, 0); r == 1;
         r = Do(OpReadNext, kEmail, buffer.data(), kEmailBytes, block, 0)) {
      char key[33];
      GetTextField(buffer.data(), 32, key, sizeof(key));
      out.push_back({key, buffer});
    }
    Do(OpClose, kEmail, buffer.data(), kEmailBytes, block, 0);
    return out;
  }
  void AddEmail(std::vector<uint8_t> bytes) {
    uint8_t block[kKeyBlockSize] = {};
    EncodeFixed16(block + 4, kEmailBytes);
    GetTextField(bytes.data(), 32, reinterpret_cast<char*>(block + kKeyTextOffset), 33);
    Do(OpInsert, kEmail, bytes.data(), kEmailBytes, block, 0);
  }

  static constexpr uint16_t kEmailBytes = kEmailSize;

  // Inserts a record of one of the kernel's files (its key comes from the
  // record itself).
  bool Insert(int16_t file, std::vector<uint8_t> bytes) {
    uint8_t block[kKeyBlockSize] = {};
    EncodeFixed16(block + 4, static_cast<uint16_t>(bytes.size()));
    return Do(OpInsert, file, bytes.data(), static_cast<uint16_t>(bytes.size()), block, 0) == 1;
  }
  // Stores a message text; its position, 0 when it could not be stored.
  uint32_t WriteText(std::string text) {
    uint8_t block[kKeyBlockSize] = {};
    if (Do(OpWriteText, kMessageBase, text.data(), static_cast<uint16_t>(text.size() + 1), block, 0) != 1) return 0;
    return DecodeFixed32(block);
  }

 private:
  int16_t Do(uint16_t op, int16_t file, void* record, uint16_t length, void* key, uint16_t mode) {
    uint16_t word = length;
    HostRequest r{op, file, record, &word, key, mode, 0};
    store_->Carry(&r);
    return r.result;
  }

  Dos* dos_;
  std::unique_ptr<RecordService> store_;
};

}  // namespace qwk::test
