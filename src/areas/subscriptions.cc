// Per-caller network subscriptions and area access lists (see
// subscriptions.h).
#include "areas/subscriptions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "areas/network_scope.h"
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

// One open of the network's file pair: opened (or created) at construction,
// closed at the end of the operation, so no request spans two operations.
class UserAreaFile {
 public:
  explicit UserAreaFile(NetworkScope& door) : door_(door) {
    std::string index = StringPrintf("%sfidousr.idx", door.currentNetworkDir);
    std::string data = StringPrintf("%sfidousr.dat", door.currentNetworkDir);
    CopyBounded(index_, index.c_str(), sizeof(index_) - 1);
    CopyBounded(data_, data.c_str(), sizeof(data_) - 1);
    handle_ = Request(OpOpen, -1, index_, data_, 1);
    if (handle_ < 0) handle_ = Request(OpCreate, -1, index_, data_, 1);
    // The caller's name is the key of the record.
    const std::string name = CallerRecord(door.host.Caller()).name();
    EncodeFixed16(key_ + 4, kSubscriptionKeyWord);
    PutTextField(key_ + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, name.c_str());
  }
  ~UserAreaFile() {
    if (handle_ >= 0) Request(OpClose, handle_, door_.userAreas.bytes, key_, 0);
  }

  // A record request on the pair; 0 (failure) when the pair could not be
  // opened or created.
  int16_t Run(uint16_t op) { return Run(op, door_.userAreas.bytes); }
  int16_t Run(uint16_t op, uint8_t* record) {
    if (handle_ < 0) return 0;
    EncodeFixed16(key_ + 4, kSubscriptionKeyWord);
    return Request(op, handle_, record, key_, 0);
  }

 private:
  int16_t Request(uint16_t op, int16_t file, void* record, void* key, uint16_t mode) {
    uint16_t length = static_cast<uint16_t>(kUserAreaRecordSize);
    return ServiceRequest(door_.host, op, file, record, &length, key, mode);
  }

  NetworkScope& door_;
  int16_t handle_ = -1;
  char index_[kNetworkDirWidth + 16] = {};
  char data_[kNetworkDirWidth + 16] = {};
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

int16_t LoadUserAreas(NetworkScope& door) {
  UserAreaFile file(door);
  if (file.Run(OpReadKey) == 1) return 1;
  std::memset(door.userAreas.bytes, 0, kUserAreaRecordSize);
  return 0;
}

bool SaveUserAreas(NetworkScope& door) {
  door.userAreas.SetStamp(CallerRecord(door.host.Caller()).date());
  UserAreaFile file(door);
  if (file.Run(OpUpdate) == 1) return true;
  // An update that failed is followed by an insert only when the caller
  // has no record: one inserted beside a record the store could not update
  // would be a second record, and the first one is what is read.
  UserAreaRecord stored;
  if (file.Run(OpReadKey, stored.bytes) == 1) return false;
  return file.Run(OpInsert) == 1;
}

int FindAreaSlot(NetworkScope& door, const char* tag, int* freeSlot) {
  int firstFree = -1;
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    char name[kAreaNameWidth];
    door.userAreas.AreaName(slot, name);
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

int SlotForArea(NetworkScope& door, const char* tag) {
  int slot = -1;
  if (FindAreaSlot(door, tag, &slot) >= 0) return slot;
  if (slot < 0) slot = kSubscriptionSlots - 1;
  UserAreaRecord& r = door.userAreas;
  r.SetAreaName(slot, tag);
  r.SetLastRead(slot, 0);
  r.SetSubscribed(slot, false);
  return slot;
}

void DropRemovedAreas(NetworkScope& door) {
  UserAreaRecord& r = door.userAreas;
  bool freed = false;
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    char name[kAreaNameWidth];
    r.AreaName(slot, name);
    if (name[0] == '\0') continue;
    bool listed = false;
    for (int i = 0; i < door.areas.count && !listed; ++i) {
      listed = EqualNoCase(door.areas.entries[i].tag, name);
    }
    if (listed) continue;
    PrintFormatted(door.host, "Sysop Removed %d: %s\r", slot, name);
    r.SetAreaName(slot, "");
    r.SetLastRead(slot, 0);
    r.SetSubscribed(slot, false);
    freed = true;
  }
  if (freed) SaveUserAreas(door);
}

int16_t AreaAccessAllowed(NetworkScope& door, int index) {
  if (index < 0 || index >= door.areas.count) return 0;
  std::string path = StringPrintf("%s\\mirlow.acc", door.areas.entries[index].directory);
  FILE* f = door.dos().Open(path.c_str(), "r");
  if (!f) return 1;  // no access list: open to every caller
  const std::string caller = CallerRecord(door.host.Caller()).name();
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
