// The caller's high-message pointers (see high_pointers.h).
#include "pointers/high_pointers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "areas/high_water_marks.h"
#include "areas/loaded_network.h"
#include "context/door.h"
#include "host/bulletin_times.h"
#include "host/records/email_record.h"
#include "host/records/record_walk.h"
#include "host/request.h"
#include "platform/caller_record.h"
#include "platform/dos_date.h"
#include "platform/whole_file.h"
#include "support/door_date.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr uint32_t kNoticeSubjectMax = 40;

// The caller's file-name stem names the pointer files. It is outside text:
// a stem that could lead out of qhigh or bull (a separator, a drive, a
// parent) names no file at all.
bool SafeStem(const char* stem) {
  if (stem[0] == '\0' || std::strcmp(stem, ".") == 0 || std::strcmp(stem, "..") == 0) return false;
  return std::strpbrk(stem, "\\/:") == nullptr;
}

// Mode 0 for the current network: every subscribed area's last-read number
// goes to the top of the area, the higher of the door's mark and the mail
// processor's (a tosser may have brought mail in since the door last
// collected). Both are only read. An area where neither can be read keeps
// its last-read number: setting it to 0 would make the whole area new.
// False when the area list could not be read or the record not stored.
bool ResetNetworkAreas(Door& door, const NetworkEntry& entry) {
  auto network = std::make_unique<LoadedNetwork>();
  if (!ReadNetworkFiles(door.dos(), door.host, entry.directory, false, network.get()).ok()) return false;
  UserAreaRecord& record = network->userAreas;
  // A caller without a record here takes no area of the network: nothing is
  // set, and no record is made for the caller.
  if (!LoadUserAreas(door.host, network->directory, &record).ok()) return true;
  for (int i = 0; i < network->areas.count; ++i) {
    AreaEntry& area = network->areas.entries[i];
    int slot = FindAreaSlot(record, area.tag, nullptr);
    if (slot < 0 || !record.Subscribed(slot)) continue;
    uint16_t doorMark = 0, processorMark = 0;
    // Only looked at: a mark missing or damaged is told and mended where
    // the areas are collected, not here.
    bool haveDoor = ReadHighWaterMark(door.dos(), door.host, area, kDoorMark, &doorMark).ok();
    bool haveProcessor = ReadHighWaterMark(door.dos(), door.host, area, kProcessorMark, &processorMark).ok();
    if (!haveDoor && !haveProcessor) continue;
    uint16_t top = doorMark > processorMark ? doorMark : processorMark;
    area.topNumber = static_cast<int16_t>(top);
    record.SetLastRead(slot, static_cast<int16_t>(top));
  }
  return SaveUserAreas(door.host, network->directory, &record);
}

// Marks the caller's unread email read: all of it for the reset (mode 0),
// only what the download collected after a download (mode 1). False when
// the store failed to mark one (it stays new, and comes again).
bool MarkEmailRead(Door& door, int mode) {
  Host& host = door.host;
  const std::string name = CallerRecord(host.Caller()).name();
  std::vector<uint8_t> email(kEmailSize);
  uint8_t key[kKeyBlockSize] = {};
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, name.c_str());
  // Notices are sent once the walk through the caller's mail is over: an
  // insert between a read and its update or read-next could move the
  // service's position in the file (and a notice to oneself would be marked
  // read at once).
  std::vector<std::vector<uint8_t>> notices;
  bool allMarked = true;
  RecordRequest request = HostRecordRequest(host);
  WalkRecords(request, OpReadKey, kEmail, email.data(), kEmailSize, key, [&] {
    char addressee[kEmailNameWidth + 1];
    GetTextField(&email[kEmailTo], kEmailNameWidth, addressee, sizeof(addressee));
    if (!EqualNoCase(addressee, name.c_str())) return false;
    uint16_t status = DecodeFixed16(&email[kEmailStatus]);
    if (status != 0 && (mode == 0 || door.collectedEmail.TakeIfCollected(email.data()))) {
      std::vector<uint8_t> unread(email.begin(), email.begin() + kEmailText);
      EncodeFixed16(&email[kEmailStatus], 0);
      if (request(OpUpdate, kEmail, email.data(), kEmailSize, key) != 1) {
        allMarked = false;
      } else if (status == 2) {
        // Its sender hears of the delivery only when it is marked read.
        notices.push_back(std::move(unread));
      }
    }
    return true;
  });
  for (const std::vector<uint8_t>& marked : notices) SendDeliveryNotice(door, marked.data());
  return allMarked;
}

}  // namespace

bool PointerPath(Door& door, const char* format, std::string* path) {
  const std::string stem = CallerRecord(door.host.Caller()).stem();
  if (!SafeStem(stem.c_str())) return false;
  *path = StringPrintf(format, stem.c_str());
  return true;
}

void KeepCollectedAreas(Door& door, int network, const UserAreaRecord& record) {
  if (network < 0 || network >= kMaxNetworks) return;
  door.collectedAreas.records[network] = record;
  door.collectedAreas.kept[network] = true;
}

void ForgetCollectedAreas(Door& door) {
  for (bool& kept : door.collectedAreas.kept) kept = false;
}

void LoadHighPointers(Door& door) {
  HighPointers& p = door.pointers;
  std::string path;
  FILE* f = nullptr;
  if (PointerPath(door, "qhigh\\%s", &path) && door.dos().Open(DosName(path), "rb", &f).ok()) {
    // A short file leaves the fields beyond its end as they were.
    uint8_t bytes[kHighPointersSize];
    EncodeHighPointers(p, bytes);
    (void)std::fread(bytes, 1, sizeof(bytes), f);
    std::fclose(f);
    DecodeHighPointers(bytes, &p);
    return;
  }
  const CallerRecord caller(door.host.Caller());
  p.messageBaseDay = caller.messageBaseDate();
  p.messageBaseTime = caller.messageBaseTime();
  p.filesDay = caller.filePointer();
  for (uint16_t& flag : p.networkFlags) flag = 0;
  p.emailFlag = p.publicFlag = p.bulletinFlag = p.filesFlag = 0;
  SaveHighPointers(door);
}

void SaveHighPointers(Door& door) {
  std::string path;
  if (!PointerPath(door, "qhigh\\%s", &path)) return;
  uint8_t bytes[kHighPointersSize];
  EncodeHighPointers(door.pointers, bytes);
  // Whole or not at all: a pointer file cut short would leave the fields
  // past its end to whatever the door held when it is next read.
  // A failed write leaves the old file whole; the caller is not told.
  const std::string whole(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  WriteWholeFile(door.dos(), DosName(path), whole).IgnoreError();
}

void RemoveHighPointers(Door& door) {
  std::string path;
  if (PointerPath(door, "qhigh\\%s", &path)) door.dos().Remove(DosName(path)).IgnoreError();
}

void SendDeliveryNotice(Door& door, const uint8_t* marked) {
  std::vector<uint8_t> notice(kEmailSize, 0);
  char sender[kEmailNameWidth + 1];
  GetTextField(marked + kEmailFrom, kEmailNameWidth, sender, sizeof(sender));
  const std::string name = CallerRecord(door.host.Caller()).name();
  char subject[kNoticeSubjectMax + 1];
  GetTextField(marked + kEmailSubject, kEmailSubjectWidth, subject, sizeof(subject));
  PutTextField(&notice[kEmailTo], kEmailNameWidth, sender);
  PutTextField(&notice[kEmailFrom], kEmailNameWidth, name.c_str());
  PutTextField(&notice[kEmailSubject], kEmailSubjectWidth, subject);
  DoorDate now;
  DoorDateNow(door.dos(), now);
  EncodeFixed16(&notice[kEmailDate], now.dayNumber);
  EncodeFixed16(&notice[kEmailTime], now.packedTime);
  EncodeFixed16(&notice[kEmailStatus], 1);
  std::string text = StringPrintf("Your mail to %s has been delivered.\r", name.c_str());
  PutTextField(&notice[kEmailText], kEmailTextWidth, text.c_str());
  uint8_t key[kKeyBlockSize] = {};
  EncodeFixed16(key + 4, kEmailSize);
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, sender);
  uint16_t length = kEmailSize;
  // A notice the store refuses is not sent again: the letter itself was read.
  ServiceRequest(door.host, OpInsert, kEmail, notice.data(), &length, key, 0).IgnoreError();
}

void SetHighPointers(Door& door, int mode) {
  Host& host = door.host;
  HighPointers& p = door.pointers;
  CallerRecord caller(host.Caller());

  p.filesDay = caller.filePointer();
  SaveHighPointers(door);

  if (p.bulletinFlag == 1) {
    caller.SetBulletinTime(p.packetTime);
    int32_t times[kBulletinCount];
    for (int32_t& t : times) t = static_cast<int32_t>(door.dos().Now());
    std::string path;
    bool stored = true;
    if (caller.hasBulletinFile() && PointerPath(door, kBulletinTimesName, &path)) {
      stored = WriteWholeFile(door.dos(), DosName(path), EncodeBulletinTimes(times)).ok();
    }
    PrintText(host, stored ? "Setting Bulletin High Msg Read\r"
                           : "Your bulletin pointers could not be stored; the bulletins come again next time.\r");
  }

  if (p.emailFlag != 0) {
    PrintText(host, MarkEmailRead(door, mode)
                        ? "Setting Email High Msg Read\r"
                        : "Some email could not be marked read; it comes again next time.\r");
  }

  for (int i = 0; i < door.networks.networkCount && i < kMaxNetworks; ++i) {
    NetworkEntry& network = door.networks.entries[i];
    if (p.networkFlags[i] == 0 || network.areaCount <= 0) continue;
    // After a download only a network whose collection kept its record has
    // pointers to store (one that could not be read kept none), and only
    // then is the caller told they were set.
    if (mode != 0 && !door.collectedAreas.kept[i]) continue;
    bool stored;
    if (mode == 0) {
      stored = ResetNetworkAreas(door, network);
    } else {
      // The record this network's collection advanced.
      stored = SaveUserAreas(host, network.directory, &door.collectedAreas.records[i]);
    }
    // The caller is told the pointers were set only when they were.
    if (stored) {
      PrintFormatted(host, "Setting %s High Msg Read\r", network.name);
    } else {
      PrintFormatted(host, "Your %s pointers could not be stored; its messages come again next time.\r",
                     network.name);
      LogEvent(host, "the pointers of network %s could not be stored", network.name);
    }
  }
  ForgetCollectedAreas(door);
  door.collectedEmail.Clear();

  if (p.publicFlag != 0) {
    caller.SetMessageBaseDate(p.messageBaseDay);
    caller.SetMessageBaseTime(p.messageBaseTime);
  }
  RemoveHighPointers(door);
  SendNotice(host, kMsgPointersSet);
  PrintText(host, "High Message Pointers removed.\r");
}

}  // namespace qwk
