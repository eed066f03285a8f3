// Per-caller network subscriptions and area access lists (see
// subscriptions.h).
#include "areas/subscriptions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "areas/loaded_network.h"
#include "host/host.h"
#include "platform/dos.h"
#include "host/request.h"
#include "platform/caller_record.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr uint16_t kSubscriptionKeyWord = 32;
// An access list is read 33 characters at a time; a name is compared on its
// first 32.
constexpr int kAccessPiece = 33;
constexpr size_t kAccessNameMax = 32;

// The network's file pair, as one operation uses it: opened (or created) at
// its first use in the session and kept open for the door's life
// (OpenKeptPair), so a session's many loads and saves of the caller's
// record do not each open the store and, at its close, checkpoint it.
class UserAreaFile {
 public:
  UserAreaFile(Host& host, const char* networkDir, UserAreaRecord* record) : host_(host), record_(record) {
    std::string index = StringPrintf("%sfidousr.idx", networkDir);
    data_ = StringPrintf("%sfidousr.dat", networkDir);
    handle_ = OpenKeptPair(host, index.c_str(), data_.c_str(), static_cast<uint16_t>(kUserAreaRecordSize));
    // The caller's name is the key of the record.
    const std::string name = CallerRecord(host.Caller()).name();
    EncodeFixed16(key_ + 4, kSubscriptionKeyWord);
    PutTextField(key_ + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, name.c_str());
  }

  bool opened() const { return handle_ >= 0; }
  const std::string& data() const { return data_; }

  // A record request on the pair; 0 (failure) when the pair could not be
  // opened or created.
  int16_t Run(uint16_t op) { return Run(op, record_->bytes); }
  int16_t Run(uint16_t op, uint8_t* record) {
    if (handle_ < 0) return 0;
    EncodeFixed16(key_ + 4, kSubscriptionKeyWord);
    return Request(op, handle_, record, key_, 0);
  }

 private:
  int16_t Request(uint16_t op, int16_t file, void* record, void* key, uint16_t mode) {
    uint16_t length = static_cast<uint16_t>(kUserAreaRecordSize);
    int16_t answer = 0;
    ServiceRequest(host_, op, file, record, &length, key, mode, &answer).IgnoreError();
    return answer;
  }

  Host& host_;
  UserAreaRecord* record_;
  std::string data_;
  int16_t handle_ = -1;
  uint8_t key_[kKeyBlockSize] = {};
};

// Reads the next piece of a text file: at most `room` characters, up to and
// including a line feed (*ends tells whether it came). NUL bytes are taken
// like any other, so they never make a line look longer or shorter. False at
// the end of the file.
bool ReadPiece(FILE* f, char* out, int room, bool* ends) {
  int n = 0;
  *ends = false;
  while (n < room) {
    int c = std::fgetc(f);
    if (c == EOF) break;
    out[n++] = static_cast<char>(c);
    if (c == '\n') {
      *ends = true;
      break;
    }
  }
  out[n] = '\0';
  return n > 0;
}

}  // namespace

void UserAreaRecord::AreaName(int slot, char* out) const {
  GetTextField(bytes + slot * kAreaNameWidth, kAreaNameWidth, out, kAreaNameWidth);
}

void UserAreaRecord::SetAreaName(int slot, const char* tag) {
  PutTextField(bytes + slot * kAreaNameWidth, kAreaNameWidth, tag);
}

uint16_t UserAreaRecord::LastRead(int slot) const { return DecodeFixed16(bytes + kLastReadOffset + slot * 2); }

void UserAreaRecord::SetLastRead(int slot, uint16_t number) { EncodeFixed16(bytes + kLastReadOffset + slot * 2, number); }

uint16_t UserAreaRecord::Stamp() const { return DecodeFixed16(bytes + kStampOffset); }
void UserAreaRecord::SetStamp(uint16_t day) { EncodeFixed16(bytes + kStampOffset, day); }

Status LoadUserAreas(Host& host, const char* networkDir, UserAreaRecord* record) {
  UserAreaFile file(host, networkDir, record);
  if (file.Run(OpReadKey) == 1) return Status::OK();
  std::memset(record->bytes, 0, kUserAreaRecordSize);
  if (!file.opened()) return Status::IOError("cannot open " + file.data());
  return Status::NotFound("the caller has no record in " + file.data());
}

bool SaveUserAreas(Host& host, const char* networkDir, UserAreaRecord* record) {
  record->SetStamp(CallerRecord(host.Caller()).date());
  UserAreaFile file(host, networkDir, record);
  if (file.Run(OpUpdate) == 1) return true;
  // An update that failed is followed by an insert only when the caller
  // has no record: one inserted beside a record the store could not update
  // would be a second record, and the first one is what is read.
  UserAreaRecord stored;
  if (file.Run(OpReadKey, stored.bytes) == 1) return false;
  return file.Run(OpInsert) == 1;
}

int FindAreaSlot(const UserAreaRecord& record, const char* tag, int* freeSlot) {
  int firstFree = -1;
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    char name[kAreaNameWidth];
    record.AreaName(slot, name);
    if (name[0] == '\0') {
      if (firstFree < 0) firstFree = slot;
      continue;
    }
    if (EqualNoCase(name, tag)) {
      if (freeSlot) *freeSlot = slot;
      return slot;
    }
  }
  if (freeSlot) *freeSlot = firstFree;
  return -1;
}

int SlotForArea(UserAreaRecord& r, const char* tag) {
  int slot = -1;
  if (FindAreaSlot(r, tag, &slot) >= 0) return slot;
  if (slot < 0) slot = kSubscriptionSlots - 1;
  r.SetAreaName(slot, tag);
  r.SetLastRead(slot, 0);
  r.SetSubscribed(slot, false);
  return slot;
}

Status DropRemovedAreas(Host& host, LoadedNetwork& network, std::vector<DroppedArea>* dropped) {
  UserAreaRecord& r = network.userAreas;
  bool freed = false;
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    char name[kAreaNameWidth];
    r.AreaName(slot, name);
    if (name[0] == '\0') continue;
    bool listed = false;
    for (int i = 0; i < network.areas.count && !listed; ++i) {
      listed = EqualNoCase(network.areas.entries[i].tag, name);
    }
    if (listed) continue;
    dropped->push_back({slot, name});
    r.SetAreaName(slot, "");
    r.SetLastRead(slot, 0);
    r.SetSubscribed(slot, false);
    freed = true;
  }
  if (freed && !SaveUserAreas(host, network.directory, &r)) {
    return Status::IOError(StringPrintf("cannot store the caller's record in %sfidousr.dat", network.directory));
  }
  return Status::OK();
}

int16_t AreaAccessAllowed(Dos& dos, Host& host, const AreaTable& areas, int index) {
  if (index < 0 || index >= areas.count) return 0;
  std::string path = StringPrintf("%s\\mirlow.acc", areas.entries[index].directory);
  FILE* f = nullptr;
  if (!dos.Open(DosName(path), "r", &f).ok()) return 1;  // no access list: open to every caller
  const std::string caller = CallerRecord(host.Caller()).name();
  char piece[kAccessPiece + 1];
  bool lineStart = true;
  bool ends = false;
  int16_t allowed = 0;
  while (!allowed && ReadPiece(f, piece, kAccessPiece, &ends)) {
    // Only a whole line is a name: the rest of an overlong line is never
    // compared, so its tail cannot pass for another caller's name.
    bool whole = lineStart;
    lineStart = ends;
    if (!whole) continue;
    piece[kAccessNameMax] = '\0';
    StripLineEnd(piece);
    if (piece[0] != '\0' && EqualNoCase(piece, caller.c_str())) allowed = 1;
  }
  std::fclose(f);
  return allowed;
}

}  // namespace qwk
